#!/usr/bin/env python3
"""Writes a large, realistic text input for the benchmarks.

Words in lines of 0 to 100 characters, a tab at the start of one line in
ten, a form-feed line every 58 lines. The same size always gives the same
bytes. Usage: make_input.py OUTPUT MEGABYTES
"""
import random
import sys

WORDS = ("the of and to in is was for that on with as by at from this be are an or it not which "
         "report total page line printer margin sheet column value error warning status job queue "
         "file record field index buffer stream output input server client request response "
         "2026-12-22 03:16:00 0x7f3a INFO DEBUG 404 200 1024 3.14159 user admin system").split()


def main():
    path, megabytes = sys.argv[1], int(sys.argv[2])
    target = megabytes * 1000 * 1000
    rng = random.Random(megabytes)
    # Lines are drawn from a pool so that generating 200 MB takes seconds.
    pool = []
    for _ in range(50000):
        length = rng.randint(0, 100)
        words, size = [], 0
        while size < length:
            word = rng.choice(WORDS)
            words.append(word)
            size += len(word) + 1
        line = " ".join(words)[:length].rstrip(" ")
        pool.append(line)
    written = 0
    with open(path, "w", encoding="ascii", newline="\n") as out:
        chunk, number = [], 0
        while written < target:
            number += 1
            if number % 58 == 0:
                line = "\f"
            else:
                line = pool[rng.randrange(len(pool))]
                if number % 10 == 3:
                    line = "\t" + line
            chunk.append(line)
            written += len(line) + 1
            if len(chunk) == 10000:
                out.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            out.write("\n".join(chunk) + "\n")


if __name__ == "__main__":
    main()
