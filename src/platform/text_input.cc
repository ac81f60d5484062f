#include "platform/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flipwise {

std::size_t apply_text_mode(char* data, std::size_t size, bool& ended) {
  const void* stop = std::memchr(data, 26, size);
  if (stop) {
    size = static_cast<std::size_t>(static_cast<const char*>(stop) - data);
    ended = true;
  }
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (!cr) return size;
  char* out = cr;
  for (const char* in = cr; in < data + size; ++in)
    if (*in != '\r') *out++ = *in;
  return static_cast<std::size_t>(out - data);
}

std::unique_ptr<TextFile> TextFile::open(const std::string& name, std::string& why, bool& one_pass_only) {
  one_pass_only = false;
  // Non-blocking so that a FIFO without a writer cannot hang the open.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "Is a directory" : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // The file is read once for the report and once to print it.
  if (::lseek(fd, 0, SEEK_CUR) < 0) {
    why = "cannot be read twice (not a regular file)";
    one_pass_only = true;
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TextFile>(new TextFile(fd, {info.st_dev, info.st_ino}));
}

TextFile::~TextFile() { ::close(fd_); }

std::size_t TextFile::read(char* buffer, std::size_t capacity) {
  while (!ended_) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure_ = std::strerror(errno);
    if (got <= 0) {
      ended_ = true;
      break;
    }
    std::size_t kept = apply_text_mode(buffer, static_cast<std::size_t>(got), ended_);
    if (kept > 0) return kept;
  }
  return 0;
}

bool TextFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) {
    failure_ = std::strerror(errno);
    return false;
  }
  ended_ = false;
  return true;
}

}  // namespace flipwise
