#include "reaper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

namespace flipwise::testing {
namespace {

// Kills each group, and waits up to 3 s for it to go before SIGKILL.
void end_groups(const std::set<pid_t>& groups) {
  for (const pid_t group : groups) kill(-group, SIGTERM);
  for (int tenth = 0; tenth < 30; ++tenth) {
    bool alive = false;
    for (const pid_t group : groups) alive = alive || kill(-group, 0) == 0;
    if (!alive) return;
    usleep(100'000);
  }
  for (const pid_t group : groups) kill(-group, SIGKILL);
}

// The reaper: reads "+g PID", "-g PID", "+d PATH" and "-d PATH" lines until
// the test's end of the pipe closes, then acts on what is still registered.
[[noreturn]] void reap(int from_test) {
  setsid();  // no terminal's Ctrl-C or hang-up reaches it
  prctl(PR_SET_NAME, "test-reaper");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
    signal(signal_number, SIG_IGN);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  // Nothing of the test's stays open here (a runner waits for its pipes).
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != from_test) close(fd);
  std::set<pid_t> groups;
  std::set<std::string> folders;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(from_test, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line.size() < 4) continue;
      const std::string what = line.substr(3);
      const bool add = line[0] == '+';
      if (line[1] == 'g') {
        const pid_t group = static_cast<pid_t>(std::stol(what));
        add ? (void)groups.insert(group) : (void)groups.erase(group);
      } else {
        add ? (void)folders.insert(what) : (void)folders.erase(what);
      }
    }
  }
  end_groups(groups);
  for (const std::string& folder : folders) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  _exit(0);
}

// The test's end of the pipe to the reaper, which is started at the first
// use; -1 when it could not be.
int reaper() {
  static const int to_reaper = [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[1]);
      reap(ends[0]);
    }
    close(ends[0]);
    if (child < 0) {
      close(ends[1]);
      return -1;
    }
    return ends[1];
  }();
  return to_reaper;
}

void tell(const std::string& line) {
  const int fd = reaper();
  if (fd < 0) return;
  const std::string whole = line + "\n";
  // One write of less than PIPE_BUF: never mixed with another thread's.
  if (write(fd, whole.data(), whole.size()) < 0) return;
}

}  // namespace

void reap_group(pid_t group) { tell("+g " + std::to_string(group)); }
void forget_group(pid_t group) { tell("-g " + std::to_string(group)); }
void reap_folder(const std::string& path) { tell("+d " + path); }
void forget_folder(const std::string& path) { tell("-d " + path); }

}  // namespace flipwise::testing
