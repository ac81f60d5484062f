#include "platform/output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace flipwise {
namespace {

// Writes all of `bytes`, retrying partial writes; errno is left on failure.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The path a DOS device name stands for; "prn" gives "" (the spooler); any
// other name gives itself.
std::string device_path(const std::string& name, bool& is_device_name) {
  static const std::pair<const char*, const char*> devices[] = {
      {"com1", "/dev/ttyS0"}, {"com2", "/dev/ttyS1"}, {"com3", "/dev/ttyS2"},
      {"com4", "/dev/ttyS3"}, {"con", "/dev/tty"},    {"lpt1", "/dev/lp0"},
      {"lpt2", "/dev/lp1"},   {"lpt3", "/dev/lp2"},   {"prn", ""}};
  const std::string folded = lower_case(name);
  for (const auto& [dos, path] : devices) {
    if (folded == dos) {
      is_device_name = true;
      return path;
    }
  }
  is_device_name = false;
  return name;
}

}  // namespace

FdSink::~FdSink() {
  if (owned_) ::close(fd_);
}

bool FdSink::deliver(std::string_view bytes) {
  if (write_all(fd_, bytes)) return true;
  fail("error writing " + name_ + ": " + std::strerror(errno));
  return false;
}

SpoolerSink::~SpoolerSink() { finish(); }

bool SpoolerSink::start() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    fail(std::string("cannot start the print spooler lp: ") + std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // The program ignores SIGPIPE to see write errors; lp gets the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("lp"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                  const_cast<char*>("raw"), nullptr};
  int error = posix_spawnp(&child_, "lp", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    child_ = -1;
    fail(std::string("cannot start the print spooler lp: ") + std::strerror(error));
    return false;
  }
  pipe_ = ends[1];
  return true;
}

bool SpoolerSink::wait_for_spooler() {
  int status = 0;
  pid_t done;
  do done = ::waitpid(child_, &status, 0);
  while (done < 0 && errno == EINTR);
  child_ = -1;
  if (done < 0) {
    fail(std::string("lost the print spooler lp: ") + std::strerror(errno));
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status))
    fail("the print spooler lp refused the job (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
  else
    fail("the print spooler lp was ended by signal " + std::to_string(WTERMSIG(status)));
  return false;
}

bool SpoolerSink::deliver(std::string_view bytes) {
  if (child_ < 0 && !start()) return false;
  if (write_all(pipe_, bytes)) return true;
  // lp went away early: its exit status says more than the broken pipe.
  int error = errno;
  ::close(pipe_);
  pipe_ = -1;
  if (wait_for_spooler())
    fail(std::string("error writing to the print spooler lp: ") + std::strerror(error));
  return false;
}

bool SpoolerSink::finish() {
  bool ok = flush();
  if (child_ < 0) return ok;
  ::close(pipe_);
  pipe_ = -1;
  return wait_for_spooler() && ok;
}

Output open_named_output(const std::string& name, const FileIdentity& input, EmptiedOutputs& emptied,
                         std::string& why, bool& same_as_input) {
  same_as_input = false;
  bool is_device_name = false;
  std::string path = device_path(name, is_device_name);
  if (is_device_name && path.empty()) return {std::make_unique<SpoolerSink>(), true};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_dev == input.device && info.st_ino == input.inode) {
    same_as_input = true;
    why = "it is the input file";
    return {};
  }
  int flags = O_WRONLY | O_CLOEXEC | (is_device_name ? 0 : O_CREAT);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return {};
  }
  if (S_ISREG(info.st_mode)) {
    // Emptied once per run, so that several jobs can print into one file.
    bool first_use = emptied.insert({info.st_dev, info.st_ino}).second;
    if ((first_use ? ::ftruncate(fd, 0) : 0) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return {};
    }
  }
  return {std::make_unique<FdSink>(fd, name, true), is_device_name || S_ISCHR(info.st_mode)};
}

}  // namespace flipwise
