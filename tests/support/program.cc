/*
 * Runs the flipwise program as a child process and hands back its status, output and messages,
 * with the scratch folders, font settings and mount check that go with it. A run builds its
 * arguments and environment as strings, spawns the child on three pipes, then polls: keys go in
 * and both outputs come back until both have closed, and the child is waited for last. Scratch
 * folders stay registered with the reaper while they exist. The font settings and the mount answer
 * are worked out once per process and shared by later calls.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "reaper.h"

extern char** environ;

namespace flipwise::testing {

// Another build can be put through the same tests: an older one, say, to
// see which of them it fails.
std::string binary_path() {
  const char* other = std::getenv("FLIPWISE_UNDER_TEST");
  // Set but empty counts as unset.
  return other && *other ? other : FLIPWISE_BINARY;
}

namespace {

// Keyed by name, so a later entry replaces an earlier one: the test's changes come after the
// defaults here and can override them. "NAME=" leaves the variable set and empty, while "NAME"
// alone removes it.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  // No settings file of the user's or the system's: a test names its own.
  vars["FLIPWISE_CONFIG"] = "FLIPWISE_CONFIG=";
  vars["FONTCONFIG_FILE"] = "FONTCONFIG_FILE=" + test_fonts_config();
  for (const std::string& change : changes) {
    auto eq = change.find('=');
    if (eq == std::string::npos)
      vars.erase(change);
    else
      vars[change.substr(0, eq)] = change;
  }
  // A preloaded library comes before a sanitizer's runtime; tell it so.
  if (vars.count("LD_PRELOAD") && !vars.count("ASAN_OPTIONS"))
    vars["ASAN_OPTIONS"] = "ASAN_OPTIONS=verify_asan_link_order=0";
  std::vector<std::string> out;
  for (auto& [name, entry] : vars) out.push_back(entry);
  return out;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The null at the end is how the spawned program finds where the list stops.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Ran run_flipwise(const Invocation& how) {
  // A program that ends before it has read its keys must not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipes' original descriptors out of the child; dup2 clears the flag on
  // 0, 1 and 2. A child that inherited in[1] would hold its own input open and wait for an end
  // that cannot come.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  std::vector<std::string> argv_strings{binary_path()};
  argv_strings.insert(argv_strings.end(), how.arguments.begin(), how.arguments.end());
  std::vector<std::string> changes = how.env;
  // A script replaces the whole command line, so `arguments` is not used. FLIPWISE is added last
  // and wins over one in `env`.
  if (!how.script.empty()) {
    argv_strings = {"/bin/sh", "-c", how.script};
    changes.push_back("FLIPWISE=" + binary_path());
  }
  std::vector<std::string> env_strings = environment(changes);
  auto argv = pointers(argv_strings);
  auto envp = pointers(env_strings);
  // The flag belongs to the open pipe, which the program shares.
  if (how.nonblocking_stdin) fcntl(in[0], F_SETFL, O_NONBLOCK);
  if (how.nonblocking_stdout) fcntl(out[1], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, how.directory.c_str());
  pid_t child;
  // The child has changed directory by the time it executes argv[0], so a relative path is looked
  // up from `directory`. The error comes back as the result, not in errno.
  int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The test's copies of the child's ends must go: while out[1] or err[1] is open here, the reads
  // below cannot reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (failed) throw std::runtime_error("spawn: " + std::string(std::strerror(failed)));

  // Keys, output and messages all flow at once so that no pipe fills up.
  Ran ran;
  std::size_t written = 0;
  int key_fd = in[1];
  // Nothing drains the child's output yet, so early keys should be few enough to fit in the pipe.
  if (!how.early_keys.empty() && write(key_fd, how.early_keys.data(), how.early_keys.size()) !=
                                     static_cast<ssize_t>(how.early_keys.size()))
    throw std::runtime_error("early keys");
  // An empty cue counts as already seen, so `on_cue` and `signal_on_cue` have no effect without
  // one.
  bool cued = how.cue.empty();
  if (cued && how.keys.empty()) {
    close(key_fd);
    key_fd = -1;
  }
  bool out_open = true, err_open = true;
  // A run that hangs is ended, and shows as killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Ends when both outputs close, not when the child exits, so what it left in the pipes is still
  // collected.
  while (out_open || err_open) {
    // The child has not been waited for yet, so its pid cannot have passed to another process, and
    // repeating the kill is harmless.
    if (std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
    // Searches everything received so far, so a cue split between two reads is still found.
    if (!cued && ran.err.find(how.cue) != std::string::npos) {
      cued = true;
      if (how.on_cue) how.on_cue();
      if (how.signal_on_cue) {
        usleep(100'000);
        kill(child, how.signal_on_cue);
      }
      if (how.keys.empty()) {
        close(key_fd);
        key_fd = -1;
      }
    }
    // poll skips a negative descriptor and reports no events for it.
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0},
                     {cued ? key_fd : -1, POLLOUT, 0}};
    // The 10 s limit lets a silent child still meet the deadline check above.
    poll(fds, 3, 10000);
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive with data still in the pipe; reading goes on until it returns 0.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0)
        (i == 0 ? out_open : err_open) = false;
      else
        (i == 0 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(got));
    }
    // POLLERR means the program has closed its input: the write then fails and the keys left over
    // are dropped.
    if (key_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t done = write(key_fd, how.keys.data() + written, how.keys.size() - written);
      if (done > 0) written += static_cast<std::size_t>(done);
      if (done <= 0 || written == how.keys.size()) {
        close(key_fd);
        key_fd = -1;
      }
    }
  }
  if (key_fd >= 0) close(key_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // An exit with 3 gives 3; a run ended by SIGKILL, signal 9, gives 137.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

Ran run_flipwise(const std::vector<std::string>& arguments, const std::string& keys,
                 const std::string& directory, const std::vector<std::string>& env) {
  Invocation how;
  how.arguments = arguments;
  how.keys = keys;
  how.directory = directory;
  how.env = env;
  return run_flipwise(how);
}

std::string mount_namespace(std::string& why) {
  // Stays empty on success, so `why` is then cleared.
  static std::string answer;
  static const std::string command = [] {
    const std::string tried = geteuid() == 0 ? "unshare -m" : "unshare -r -m";
    const ScratchDir dir;
    const std::string line =
        tried + " sh -c 'mount -t tmpfs -o size=16k none " + dir.path() + "' 2>&1";
    std::string said;
    // Still -1 if popen fails, which counts as a refusal.
    int status = -1;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[512];
      for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
      status = pclose(pipe);
    }
    if (status == 0) return tried;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    answer = said.empty() ? tried + " failed" : said;
    return std::string();
  }();
  why = answer;
  return command;
}

const std::string& test_fonts_config() {
  // Lives until the process exits, since each run's environment names the file in it, and is
  // declared before `path`, which is built from it.
  static const ScratchDir dir;
  static const std::string path = [] {
    const char* kind = std::getenv("FLIPWISE_TEST_FONTS");
    const bool minimal = kind && std::string(kind) == "minimal";
    const std::string fonts =
        minimal ? "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                  "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                  "  <cachedir>" +
                      dir.file("cache") + "</cachedir>\n"
                : "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                  "  <alias binding=\"strong\">\n"
                  "    <family>monospace</family>\n"
                  "    <prefer><family>DejaVu Sans</family><family>Noto Sans Mono</family>"
                  "<family>DejaVu Sans Mono</family></prefer>\n"
                  "  </alias>\n";
    dir.write("fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig>\n" +
                  fonts + "</fontconfig>\n");
    return dir.file("fonts.conf");
  }();
  return path;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/flipwise-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in `pattern`.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  reap_folder(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Removed before it is forgotten: a test killed between the two still has the reaper to finish
  // the job. The error code keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
  forget_folder(path_);
}

void ScratchDir::write(const std::string& name, const std::string& bytes, int mode) const {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the mode changes. chmod sets the mode whatever the umask.
  std::ofstream(file(name), std::ios::binary) << bytes;
  chmod(file(name).c_str(), static_cast<mode_t>(mode));
}

// A file that cannot be opened reads as an empty string.
std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace flipwise::testing
