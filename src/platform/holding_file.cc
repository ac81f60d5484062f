/*
 * Keeps what is written and what is read apart by giving pwrite and pread an explicit offset on
 * one descriptor: `end_` moves only in deliver, `reading_` only in read, seek and rewind.
 */
#include "platform/holding_file.h"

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
  while (!bytes.empty()) {
    const ssize_t done =
        ::pwrite(file_->fd(), bytes.data(), bytes.size(), static_cast<off_t>(end_));
    if (done < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk.
    if (done <= 0) {
      fail(std::string("error writing tmp file: ") + std::strerror(done < 0 ? errno : ENOSPC));
      return false;
    }
    end_ += static_cast<std::uint64_t>(done);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::size_t HoldingFile::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::pread(file_->fd(), buffer, capacity, static_cast<off_t>(reading_));
    // Zero means the end of what is written so far, not a failure.
    if (got >= 0) {
      reading_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (errno == EINTR) continue;
    read_failure_ = std::strerror(errno);
    return 0;
  }
}

bool HoldingFile::seek(std::uint64_t offset) {
  reading_ = offset;
  return true;
}

bool HoldingFile::rewind() {
  // Bytes still buffered must reach the file first, or reading would end short of them.
  if (!flush()) return false;
  reading_ = 0;
  return true;
}

}  // namespace flipwise
