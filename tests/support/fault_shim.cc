// Preloaded into the program to make one system call fail, or to pause it.
//
// Failing: the N-th call of read, write (pread and pwrite with them), open,
// lseek or ftruncate fails
// with EIO, N taken from FAIL_CALL. Writes to descriptor 2 are not counted,
// so that the messages get out. With FAIL_FD set, only the calls on that
// descriptor count, and with FAIL_FILE only those on a descriptor of the
// file whose path ends with that name (open is then never failed). With FAIL_CLOSE set to a
// file name, closing a descriptor of that file fails with EIO (it is closed
// all the same, as on Linux); FAIL_CLOSE_SUFFIX does the same for any file
// whose path ends with it (".new"). FAIL_RENAME=N makes the N-th rename
// fail with EIO, the file left where it was. FAIL_SEND=N and FAIL_RECV=N
// make the N-th send or recv on a socket (the scheduler's connection) fail
// with ECONNRESET, counted apart; FAIL_SOCKET_CALL=N counts both together.
// FAIL_FIRST_RECVS=N makes each of the first N recvs fail so: a request
// that the library tries again fails at each try, however the answers
// would have been cut into reads. With FAIL_RECVS_WHILE set to a file
// name, every recv fails while that file is there.
// With SOCKET_CALLS set to a file name, the number of sends and recvs made
// is written there as the program ends. When a failure has happened, the file
// FAIL_NOTE is made. FAIL_STAT=N makes the N-th call of stat or fstat
// fail with EIO, counted apart.
//
// Pausing, so that a test can act on the program in the middle of a pass:
// with PAUSE_AT_FILE_WRITE set to a number of seconds, a write to a
// descriptor above 2 (a file the program made: a holding file, a print
// job's file, an output), or to PAUSE_FD when that is set, first says
// "paused" on standard error, then waits that long; it is the first such
// write, or the one after PAUSE_AFTER of them. PAUSE_AT_FILE_READ does the
// same at the first read from a descriptor above 2 (the input, in the
// analysis), and PAUSE_AT_FILE_LOOK at the first fstat of one (just after
// the input is opened). Children run without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long fail_at = 0;
long calls = 0;
int only_fd = -1;  // count only the calls on this descriptor, if set
long pause_seconds = 0;
long read_pause_seconds = 0;
long look_pause_seconds = 0;
int pause_fd = -1;       // the descriptor whose write pauses; -1: any above 2
long writes_before = 0;  // writes to let through before the pause
long stat_fails_at = 0;
long stat_calls = 0;
char note[4096];  // plain memory: set before any C++ constructor might run
char close_fails[4096];
char close_fails_suffix[4096];
long rename_fails_at = 0;
long renames = 0;
long send_fails_at = 0, recv_fails_at = 0, socket_fails_at = 0, first_recvs_fail = 0;
long sends = 0, recvs = 0, socket_calls = 0;
char only_file[4096];  // "/NAME": count only the calls on this file, if set

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);

// The number in environment variable `name`, or `unset` without one.
long number_in(const char* name, long unset) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : unset;
}

// "/VALUE" of environment variable `name` into `into`, when it is set.
void ending_in(const char* name, char (&into)[4096]) {
  if (const char* text = std::getenv(name)) snprintf(into, sizeof into, "/%s", text);
}

__attribute__((constructor)) void read_plan() {
  fail_at = number_in("FAIL_CALL", 0);
  only_fd = static_cast<int>(number_in("FAIL_FD", -1));
  pause_seconds = number_in("PAUSE_AT_FILE_WRITE", 0);
  read_pause_seconds = number_in("PAUSE_AT_FILE_READ", 0);
  look_pause_seconds = number_in("PAUSE_AT_FILE_LOOK", 0);
  pause_fd = static_cast<int>(number_in("PAUSE_FD", -1));
  writes_before = number_in("PAUSE_AFTER", 0);
  if (const char* where = std::getenv("FAIL_NOTE")) snprintf(note, sizeof note, "%s", where);
  stat_fails_at = number_in("FAIL_STAT", 0);
  ending_in("FAIL_FILE", only_file);
  ending_in("FAIL_CLOSE", close_fails);
  if (const char* text = std::getenv("FAIL_CLOSE_SUFFIX"))
    snprintf(close_fails_suffix, sizeof close_fails_suffix, "%s", text);
  rename_fails_at = number_in("FAIL_RENAME", 0);
  send_fails_at = number_in("FAIL_SEND", 0);
  recv_fails_at = number_in("FAIL_RECV", 0);
  first_recvs_fail = number_in("FAIL_FIRST_RECVS", 0);
  socket_fails_at = number_in("FAIL_SOCKET_CALL", 0);
  unsetenv("LD_PRELOAD");
}

void pause_here(long& seconds) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  real(2, "paused\n", 7);
  const timespec wait{seconds, 0};
  nanosleep(&wait, nullptr);
  seconds = 0;
}

// True when `fd` is open on a file whose path ends with `ending`.
bool is_file(int fd, const char* ending) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  const size_t wanted = strlen(ending);
  return static_cast<size_t>(length) >= wanted && strcmp(path + length - wanted, ending) == 0;
}

// Makes FAIL_NOTE and sets errno: the call that fails now.
bool failing_now() {
  if (note[0] != '\0') {
    static const Open open_file = next<Open>("open");
    int fd = open_file(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  errno = EIO;
  return true;
}

bool this_one_fails(int fd) {
  if (only_fd >= 0 && fd != only_fd) return false;
  if (only_file[1] != '\0' && (fd < 0 || !is_file(fd, only_file))) return false;
  if (fail_at <= 0 || ++calls != fail_at) return false;
  return failing_now();
}

bool this_look_fails() {
  if (stat_fails_at <= 0 || ++stat_calls != stat_fails_at) return false;
  return failing_now();
}

mode_t mode_of(int flags, va_list& rest) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(rest, int))
             : 0;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (fd > 2 && read_pause_seconds > 0) pause_here(read_pause_seconds);
  return this_one_fails(fd) ? -1 : real(fd, buffer, count);
}

// What read() becomes in a build with _FORTIFY_SOURCE where the buffer's
// size is known.
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) { return read(fd, buffer, count); }

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (pause_seconds > 0 && (pause_fd >= 0 ? fd == pause_fd : fd > 2) && writes_before-- <= 0)
    pause_here(pause_seconds);
  return fd != 2 && this_one_fails(fd) ? -1 : real(fd, buffer, count);
}

// The holding file reads and writes at offsets of its own: counted as reads
// and writes.
ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (fd > 2 && read_pause_seconds > 0) pause_here(read_pause_seconds);
  return this_one_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t) {
  return pread(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (pause_seconds > 0 && (pause_fd >= 0 ? fd == pause_fd : fd > 2) && writes_before-- <= 0)
    pause_here(pause_seconds);
  return this_one_fails(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite(fd, buffer, count, offset);
}

// FAIL_FCNTL=N: the N-th fcntl fails with EIO.
int fcntl(int fd, int command, ...) {
  using Fcntl = int (*)(int, int, ...);
  static const Fcntl real = next<Fcntl>("fcntl");
  static const long fails_at = number_in("FAIL_FCNTL", 0);
  static long fcntls = 0;
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  if (fails_at > 0 && ++fcntls == fails_at) {
    failing_now();
    return -1;
  }
  return real(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  return fcntl(fd, command, argument);
}

int open(const char* path, int flags, ...) {
  static const Open real = next<Open>("open");
  va_list rest;
  va_start(rest, flags);
  mode_t mode = mode_of(flags, rest);
  va_end(rest);
  return this_one_fails(only_fd >= 0 ? -2 : -1) ? -1 : real(path, flags, mode);
}

off_t lseek(int fd, off_t offset, int whence) {
  static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
  return this_one_fails(fd) ? -1 : real(fd, offset, whence);
}

int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  const bool fails = fd > 2 && ((close_fails[1] != '\0' && is_file(fd, close_fails)) ||
                                (close_fails_suffix[0] != '\0' && is_file(fd, close_fails_suffix)));
  if (!fails) return real(fd);
  real(fd);
  errno = EIO;
  return -1;
}

// True when this send (or recv) on a socket is the one to fail.
bool socket_call_fails(long& count, long fails_at, long first_fail = 0) {
  const bool by_kind = ++count == fails_at || count <= first_fail;
  const bool by_turn = ++socket_calls == socket_fails_at;
  if (!by_kind && !by_turn) return false;
  failing_now();
  errno = ECONNRESET;
  return true;
}

ssize_t send(int fd, const void* buffer, size_t count, int flags) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, int)>("send");
  return socket_call_fails(sends, send_fails_at) ? -1 : real(fd, buffer, count, flags);
}

ssize_t recv(int fd, void* buffer, size_t count, int flags) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, int)>("recv");
  static const char* const while_there = std::getenv("FAIL_RECVS_WHILE");
  if (while_there && access(while_there, F_OK) == 0) {
    ++recvs;
    failing_now();
    errno = ECONNRESET;
    return -1;
  }
  return socket_call_fails(recvs, recv_fails_at, first_recvs_fail) ? -1
                                                                   : real(fd, buffer, count, flags);
}

__attribute__((destructor)) void tell_socket_calls() {
  const char* where = std::getenv("SOCKET_CALLS");
  if (!where) return;
  if (FILE* out = std::fopen(where, "w")) {
    std::fprintf(out, "%ld %ld\n", sends, recvs);
    std::fclose(out);
  }
}

// FAIL_FSYNC=N, FAIL_FCHMOD=N, FAIL_FCHOWN=N, FAIL_UNLINK=N: the N-th call
// of each fails with EIO, counted apart.
bool nth_fails(const char* setting, long& calls_so_far) {
  const char* text = std::getenv(setting);
  if (!text || ++calls_so_far != std::atol(text)) return false;
  failing_now();
  return true;
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  static long calls_so_far = 0;
  return nth_fails("FAIL_FSYNC", calls_so_far) ? -1 : real(fd);
}

int fchmod(int fd, mode_t mode) {
  static const auto real = next<int (*)(int, mode_t)>("fchmod");
  static long calls_so_far = 0;
  return nth_fails("FAIL_FCHMOD", calls_so_far) ? -1 : real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static const auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  static long calls_so_far = 0;
  return nth_fails("FAIL_FCHOWN", calls_so_far) ? -1 : real(fd, owner, group);
}

int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  static long calls_so_far = 0;
  return nth_fails("FAIL_UNLINK", calls_so_far) ? -1 : real(path);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (rename_fails_at > 0 && ++renames == rename_fails_at) {
    failing_now();
    return -1;
  }
  return real(from, to);
}

int fstat(int fd, struct stat* info) {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  if (fd > 2 && look_pause_seconds > 0) pause_here(look_pause_seconds);
  return this_look_fails() ? -1 : real(fd, info);
}

// The same call as some parts of the program make it.
int fstat64(int fd, struct stat64* info) {
  static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
  if (fd > 2 && look_pause_seconds > 0) pause_here(look_pause_seconds);
  return this_look_fails() ? -1 : real(fd, info);
}

int stat(const char* path, struct stat* info) {
  static const auto real = next<int (*)(const char*, struct stat*)>("stat");
  return this_look_fails() ? -1 : real(path, info);
}

int ftruncate(int fd, off_t length) {
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  return this_one_fails(fd) ? -1 : real(fd, length);
}

}  // extern "C"
