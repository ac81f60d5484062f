/*
 * Provides scratch files that vanish by themselves: create() opens one without a name in the
 * temporary directory, the returned object closes its descriptor when destroyed, and write_all()
 * fills that or another descriptor completely or reports failure.
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace flipwise {

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir && *dir ? dir : "/tmp";
}

std::optional<std::uint64_t> free_bytes(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // Widened before multiplying, so that 2,000,000 blocks of 4096 bytes give 8,192,000,000 even
  // where the fields have 32 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

namespace {

// O_TMPFILE makes a file that never has a name; where the file system
// lacks it, a random name is made and unlinked at once.
int open_unnamed(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/flipwise-XXXXXX";
  // Replaces the X's inside `name` itself, which then holds the path to unlink.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

Opened<UnnamedFile> UnnamedFile::create(std::string_view what) {
  const std::string dir = temporary_directory();
  int fd = open_unnamed(dir);
  if (fd < 0)
    return {nullptr,
            "cannot create " + std::string(what) + " in " + dir + ": " + std::strerror(errno)};
  return {std::unique_ptr<UnnamedFile>(new UnnamedFile(fd)), {}};
}

UnnamedFile::~UnnamedFile() { ::close(fd_); }

bool write_all(int fd, std::string_view bytes, std::size_t* written) {
  const std::size_t size = bytes.size();
  if (written) *written = 0;
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    // A full non-blocking descriptor is waited for, without a time limit, rather than reported as
    // a failure.
    if (done < 0 && errno == EAGAIN) {
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    // `written` keeps what earlier rounds wrote, say 4096 of 10000 bytes.
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
    if (written) *written = size - bytes.size();
  }
  return true;
}

}  // namespace flipwise
