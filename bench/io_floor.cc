// The least a two-pass job can take: reads FILE twice in the blocks the
// program reads (64 KiB) and, with the second pass, writes BYTES (FILE's
// size if not given) to standard output in blocks of the same size, as the
// program writes its pages once. bench/run compares the program with it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool write_all(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(STDOUT_FILENO, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: io_floor FILE [BYTES]\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const long long size = lseek(fd, 0, SEEK_END);
  const long long bytes = argc == 3 ? std::atoll(argv[2]) : size;
  std::vector<char> block(64 * 1024);
  long long read_in = 0, written = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (lseek(fd, 0, SEEK_SET) != 0) return 1;
    for (;;) {
      const ssize_t got = read(fd, block.data(), block.size());
      if (got < 0) return 1;
      if (got == 0) break;
      if (pass == 0) continue;
      // The output keeps pace with the input read, in whole blocks.
      read_in += got;
      const long long due = size ? bytes * read_in / size : bytes;
      while (due - written >= static_cast<long long>(block.size()) ||
             (read_in == size && written < due)) {
        const size_t part = static_cast<size_t>(std::min<long long>(due - written, block.size()));
        if (!write_all(block.data(), part)) return 1;
        written += part;
      }
    }
  }
  return 0;
}
