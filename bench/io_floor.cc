// The least a two-pass job can take: reads FILE twice in the blocks the
// program reads (64 KiB) and, with the second pass, writes BYTES (FILE's
// size if not given) to standard output in the blocks the program writes
// (512 KiB), as it writes its pages once. With HELD, the floor of a job
// that holds its backs: HELD bytes are also written, in the first pass, to
// a file with no name in TMPDIR in 64 KiB blocks, and read back after it,
// as the program holds the backs and copies them out. bench/run compares
// the program with both.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Writes `bytes` to `fd` in blocks as `read_in` of `size` bytes are read,
// keeping count in `written`.
bool keep_pace(int fd, std::vector<char>& block, long long bytes, long long read_in, long long size,
               long long& written) {
  const long long due = size ? bytes * read_in / size : bytes;
  while (due - written >= static_cast<long long>(block.size()) ||
         (read_in == size && written < due)) {
    const size_t part = static_cast<size_t>(std::min<long long>(due - written, block.size()));
    if (!write_all(fd, block.data(), part)) return false;
    written += part;
  }
  return true;
}

int held_file() {
  const char* dir = std::getenv("TMPDIR");
  return open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR, 0600);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: io_floor FILE [BYTES [HELD]]\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const long long size = lseek(fd, 0, SEEK_END);
  const long long bytes = argc >= 3 ? std::atoll(argv[2]) : size;
  const long long held = argc == 4 ? std::atoll(argv[3]) : 0;
  const int hold = held > 0 ? held_file() : -1;
  if (held > 0 && hold < 0) return 1;
  std::vector<char> block(64 * 1024), out_block(512 * 1024);
  long long read_in = 0, written = 0, kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (lseek(fd, 0, SEEK_SET) != 0) return 1;
    read_in = 0;
    for (;;) {
      const ssize_t got = read(fd, block.data(), block.size());
      if (got < 0) return 1;
      if (got == 0) break;
      read_in += got;
      // The first pass holds the backs; the second writes the fronts.
      if (pass == 0 && held > 0 && !keep_pace(hold, block, held, read_in, size, kept)) return 1;
      if (pass == 1 && !keep_pace(STDOUT_FILENO, out_block, bytes - held, read_in, size, written))
        return 1;
    }
  }
  // The backs, read back in 64 KiB blocks and written out in the output's.
  if (held > 0) {
    if (lseek(hold, 0, SEEK_SET) != 0) return 1;
    size_t filled = 0;
    for (ssize_t got; (got = read(hold, out_block.data() + filled, block.size())) > 0;) {
      filled += static_cast<size_t>(got);
      if (filled + block.size() <= out_block.size()) continue;
      if (!write_all(STDOUT_FILENO, out_block.data(), filled)) return 1;
      filled = 0;
    }
    if (!write_all(STDOUT_FILENO, out_block.data(), filled)) return 1;
  }
  return 0;
}
