#!/usr/bin/env python3
"""Writes the benchmark inputs, the same bytes for the same shape and size.

Usage: make_input.py SHAPE OUTPUT MEGABYTES, where SHAPE is one of
  prose   words in lines of 40-80 characters, a blank line every 8 or so,
          some lines indented by spaces or a tab, a form feed every ~58 lines
  source  program source: tab indentation, many short lines, no form feeds
  log     server log lines of 100-200 characters with timestamps, no tabs
  blank   only blank lines
  tabs    only tabs
  ff      only form feeds
  spaces  lines of only spaces
  mixed   runs of prose and of program source, a form feed every ~58 lines
  crlf    the same with CR LF line ends
  accents prose in UTF-8 with one character in ten accented (é, ü, ç, ...),
          a few typographic quotes and dashes
  utf8    the same with one character in five not ASCII
"""
import random
import sys

WORDS = ("the of and to in is was for that on with as by at from this be are an or it not which "
         "report total page line printer margin sheet column value error warning status job queue "
         "file record field index buffer stream output input server client request response "
         "paper binding evening morning question answer letter number people because between").split()
NAMES = ("count", "result", "buffer", "size", "line", "page", "sheet", "margin", "value", "index",
         "reader", "writer", "settings", "position", "status", "text", "first", "last", "limit")


def prose_line(rng, number):
    if rng.random() < 0.125:
        return ""
    length = rng.randint(40, 80)
    words, size = [], 0
    while size < length:
        word = rng.choice(WORDS)
        words.append(word)
        size += len(word) + 1
    line = " ".join(words)[:length].rstrip(" ")
    roll = rng.random()
    return ("\t" + line) if roll < 0.05 else ("    " + line) if roll < 0.12 else line


def source_line(rng, number):
    """C-like code, as real source measures: about 33 bytes a line, one line in
    eight empty, tab indentation."""
    if rng.random() < 0.125:
        return ""
    name, other = rng.choice(NAMES), rng.choice(NAMES)
    statement = rng.choice((
        f"{name} = {other} + {rng.randint(1, 99)};",
        f"if ({name} < {other}.size()) {{",
        f"return {name}_of({other}, {rng.choice(NAMES)});",
        "}",
        f"for (int i = 0; i < {name}; ++i) {{",
        f"// the {name} of each {other}, as the {rng.choice(NAMES)} gives it",
        f"{name}.push_back({other}[i]);",
        f"const std::size_t {name} = {other}.find('\\n', {rng.choice(NAMES)});",
        "break;",
        f"{name}({other}, {rng.choice(NAMES)}, {rng.choice(NAMES)});"))
    return "\t" * rng.choice((0, 1, 1, 2, 2, 2, 3, 3, 4)) + statement


def log_line(rng, number):
    length = rng.randint(100, 200)
    stamp = "2026-12-%02d %02d:%02d:%02d.%03d " % (1 + number % 28, number % 24, number % 60,
                                                  (number * 7) % 60, number % 1000)
    words, size = [stamp + rng.choice(("INFO", "WARN", "DEBUG", "ERROR"))], len(stamp) + 5
    while size < length:
        word = rng.choice(WORDS + ["200", "404", "/api/v1/jobs", "client=10.0.0.7", "ms=12"])
        words.append(word)
        size += len(word) + 1
    return " ".join(words)[:length].rstrip(" ")


def mixed_line(rng, number):
    """Prose and program source in runs of about 40 lines."""
    return (prose_line if (number // 40) % 2 == 0 else source_line)(rng, number)


ACCENTED = {"a": "àáâä", "e": "éèêë", "i": "íîï", "o": "óôö", "u": "úùûü", "c": "ç", "n": "ñ",
            "s": "ß"}
PUNCTUATION = ("“", "”", "–", "’")


def accented_line(rng, number, rate=0.2):
    """Prose in which about one character in ten is not ASCII (at `rate`;
    one in five at 0.45)."""
    out = []
    for character in prose_line(rng, number):
        roll = rng.random()
        if character in ACCENTED and roll < rate:
            out.append(rng.choice(ACCENTED[character]))
        elif character == " " and roll < rate / 4:
            out.append(" " + rng.choice(PUNCTUATION))
        else:
            out.append(character)
    return "".join(out)


LINES = {"prose": prose_line, "source": source_line, "log": log_line, "mixed": mixed_line,
         "crlf": mixed_line, "accents": accented_line,
         "utf8": lambda rng, number: accented_line(rng, number, 0.45),
         "spaces": lambda rng, number: " " * rng.randint(1, 80)}
FILLS = {"blank": "\n", "tabs": "\t", "ff": "\f"}


def main():
    shape, path, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    target = megabytes * 1000 * 1000
    ending = "\r\n" if shape == "crlf" else "\n"
    with open(path, "w", encoding="utf-8", newline=ending) as out:
        if shape in FILLS:
            out.write(FILLS[shape] * target)
            return
        rng = random.Random(megabytes * 31 + len(shape))
        # Lines come from a pool, so that 200 MB take seconds to make.
        pool = [LINES[shape](rng, number) for number in range(1, 50001)]
        written, number, chunk = 0, 0, []
        while written < target:
            number += 1
            form_feed = shape in ("prose", "mixed", "crlf") and number % 58 == 0
            line = "\f" if form_feed else pool[rng.randrange(len(pool))]
            chunk.append(line)
            written += len(line.encode()) + len(ending)
            if len(chunk) == 10000:
                out.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            out.write("\n".join(chunk) + "\n")


if __name__ == "__main__":
    main()
