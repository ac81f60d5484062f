/*
 * Holds pages in an unnamed file whose one descriptor, and so one offset, serves both deliver()
 * and read(); rewind() or seek() sets where reading starts.
 */
#include "platform/holding_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flipwise {

Opened<HoldingFile> HoldingFile::create() {
  Opened<UnnamedFile> file = UnnamedFile::create("a holding file");
  if (!file) return {nullptr, file.cause};
  return {std::unique_ptr<HoldingFile>(new HoldingFile(std::move(file.value))), {}};
}

bool HoldingFile::deliver(std::string_view bytes) {
  if (write_all(file_->fd(), bytes)) return true;
  fail(std::string("error writing tmp file: ") + std::strerror(errno));
  return false;
}

// Gives 0 both at the end of the file and on an error; only the error sets read_failure_, which
// failed() reports from then on.
std::size_t HoldingFile::read(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(file_->fd(), buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    read_failure_ = std::strerror(errno);
    return 0;
  }
}

// Unlike rewind(), flushes nothing first.
bool HoldingFile::seek(std::uint64_t offset) {
  if (::lseek(file_->fd(), static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
  read_failure_ = std::strerror(errno);
  return false;
}

bool HoldingFile::rewind() {
  // Bytes still waiting in the sink would otherwise be written at the moved offset, over the first
  // page.
  if (!flush()) return false;
  if (::lseek(file_->fd(), 0, SEEK_SET) == 0) return true;
  read_failure_ = std::strerror(errno);
  return false;
}

}  // namespace flipwise
