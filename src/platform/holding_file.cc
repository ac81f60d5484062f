#include "platform/holding_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace flipwise {
namespace {

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// O_TMPFILE makes a file that never has a name; where the file system
// lacks it, a random name is made and unlinked at once.
int open_unnamed(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/flipwise-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

Opened<HoldingFile> HoldingFile::create() {
  const std::string dir = temporary_directory();
  int fd = open_unnamed(dir);
  if (fd < 0) return {nullptr, "cannot create a holding file in " + dir + ": " + std::strerror(errno)};
  return {std::unique_ptr<HoldingFile>(new HoldingFile(fd)), {}};
}

HoldingFile::~HoldingFile() { ::close(fd_); }

bool HoldingFile::deliver(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      fail(std::string("error writing tmp file: ") + std::strerror(errno));
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::size_t HoldingFile::read(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    read_failure_ = std::strerror(errno);
    return 0;
  }
}

bool HoldingFile::rewind() {
  if (!flush()) return false;
  if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
  read_failure_ = std::strerror(errno);
  return false;
}

}  // namespace flipwise
