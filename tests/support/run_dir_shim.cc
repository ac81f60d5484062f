// Preloaded into the DNS-SD daemon a test starts: its fixed runtime folder
// (/run/avahi-daemon, for its pid file and socket) becomes the folder
// FLIPWISE_RUN_DIR names, so that it runs as any user, beside the
// machine's own daemon, and leaves nothing of its own there. The daemon
// gives that folder to its own user and checks that it did: a user cannot,
// so the folder is said to be given.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* fixed = "/run/avahi-daemon";

// `path` as it is moved, in `moved`; `path` itself when it is not moved.
const char* moved(const char* path, char* moved, std::size_t size) {
  const char* folder = std::getenv("FLIPWISE_RUN_DIR");
  const std::size_t length = std::strlen(fixed);
  if (!path || !folder || std::strncmp(path, fixed, length) != 0 ||
      (path[length] != '/' && path[length] != '\0'))
    return path;
  std::snprintf(moved, size, "%s%s", folder, path + length);
  return moved;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int open_moved(const char* name, const char* path, int flags, va_list modes) {
  using Open = int (*)(const char*, int, ...);
  const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(modes, int)) : 0;
  char buffer[4096];
  return next<Open>(name)(moved(path, buffer, sizeof buffer), flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = open_moved("open", path, flags, modes);
  va_end(modes);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = open_moved("open64", path, flags, modes);
  va_end(modes);
  return fd;
}

extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  char buffer[4096];
  return next<Unlink>("unlink")(moved(path, buffer, sizeof buffer));
}

extern "C" int mkdir(const char* path, mode_t mode) {
  using Mkdir = int (*)(const char*, mode_t);
  char buffer[4096];
  return next<Mkdir>("mkdir")(moved(path, buffer, sizeof buffer), mode);
}

extern "C" int chmod(const char* path, mode_t mode) {
  using Chmod = int (*)(const char*, mode_t);
  char buffer[4096];
  return next<Chmod>("chmod")(moved(path, buffer, sizeof buffer), mode);
}

// The owner the daemon gave the folder, as it will look for it.
static bool given = false;
static uid_t given_owner = 0;
static gid_t given_group = 0;

extern "C" int chown(const char* path, uid_t owner, gid_t group) {
  using Chown = int (*)(const char*, uid_t, gid_t);
  char buffer[4096];
  const char* where = moved(path, buffer, sizeof buffer);
  const int done = next<Chown>("chown")(where, owner, group);
  if (done == 0 || where == path || errno != EPERM) return done;
  given = true;
  given_owner = owner;
  given_group = group;
  return 0;
}

template <typename Stat>
int stat_moved(const char* name, const char* path, Stat* info) {
  using Function = int (*)(const char*, Stat*);
  char buffer[4096];
  const char* where = moved(path, buffer, sizeof buffer);
  const int done = next<Function>(name)(where, info);
  if (done == 0 && where != path && given) {
    info->st_uid = given_owner;
    info->st_gid = given_group;
  }
  return done;
}

extern "C" int stat(const char* path, struct stat* info) { return stat_moved("stat", path, info); }

extern "C" int stat64(const char* path, struct stat64* info) {
  return stat_moved("stat64", path, info);
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
  using Bind = int (*)(int, const sockaddr*, socklen_t);
  static const Bind real = next<Bind>("bind");
  if (address->sa_family != AF_UNIX || length > sizeof(sockaddr_un))
    return real(fd, address, length);
  sockaddr_un local{};
  std::memcpy(&local, address, length);
  char buffer[4096];
  const char* path = moved(local.sun_path, buffer, sizeof buffer);
  if (path == local.sun_path) return real(fd, address, length);
  std::snprintf(local.sun_path, sizeof local.sun_path, "%s", path);
  return real(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}
