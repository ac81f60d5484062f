// The program at a real terminal: a pseudo-terminal driving the binary.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "program.h"

namespace flipwise::testing {

class Terminal : public ::testing::Test {
 protected:
  // Starts the program on a new terminal. With `job_control` a small shell
  // runs it in a process group of its own, as an interactive shell does,
  // so that Ctrl-Z really stops it; the shell shows "[stopped canonical]"
  // (or "raw", as it finds the terminal) and lets it go on after 0.2 s.
  // With `text`, standard input is a pipe that gives it, not the terminal.
  // `env` changes the environment as Invocation::env does.
  void start(std::vector<std::string> arguments, bool job_control = false,
             const std::string& text = "", const std::vector<std::string>& env = {}) {
    arguments.insert(arguments.begin(), testing::binary_path());
    mkdir(dir.file("tmp").c_str(), 0700);
    const std::string fonts = testing::test_fonts_config();  // made here, not in the child
    // Wide enough for a status line that names a test's long queue.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(child_, 0);
    if (child_ != 0) {
      // Closed once the child has said it ignores the hang-up.
      if (hung_up_before_start && wait_for("ignoring hang-ups")) hang_up();
      return;
    }
    // The program starts on a terminal whose window is closed already: it
    // reads EIO at its first look.
    if (hung_up_before_start) {
      signal(SIGHUP, SIG_IGN);
      [[maybe_unused]] ssize_t said = write(STDOUT_FILENO, "ignoring hang-ups\n", 18);
      termios seen_by_child{};
      while (tcgetattr(STDIN_FILENO, &seen_by_child) == 0) usleep(1000);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (!text.empty()) give_as_standard_input(text);
    if (stop_background_output) {
      termios now{};
      tcgetattr(STDIN_FILENO, &now);
      now.c_lflag |= TOSTOP;
      tcsetattr(STDIN_FILENO, TCSANOW, &now);
    }
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    setenv("FLIPWISE_CONFIG", "", 1);  // no settings file but a test's own
    setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    for (const std::string& change : env) {
      const std::size_t eq = change.find('=');
      if (eq == std::string::npos)
        unsetenv(change.c_str());
      else
        setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
    }
    if (job_control) run_as_shell(leader_survives_hang_up);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  // Reads what the terminal shows until `text` appears after `from`.
  bool wait_for(const std::string& text, std::size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || read_some(100) < 0) return false;
    }
    return true;
  }

  // True while the program has not ended.
  bool still_running() { return waitpid(child_, nullptr, WNOHANG) == 0; }

  void type(const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
  }

  // Closes the terminal as a window closes: its master side goes. The
  // program gets no SIGHUP of its own when it runs under a shell that
  // survives the hang-up (start()'s `job_control` with
  // `leader_survives_hang_up` set): it sees the hang-up on its keyboard.
  void hang_up() {
    close(master_);
    master_ = -1;
  }

  // Waits for the program to end, reading all it shows; returns its exit
  // status or 128 + the signal that ended it.
  int finish() {
    // A program that hangs is ended, and shows as killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (master_ >= 0 && read_some(1000) >= 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(child_, SIGKILL);
    }
    while (master_ < 0 && waitpid(child_, &reaped_status_, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(child_, SIGKILL);
      usleep(20'000);
    }
    int status = reaped_status_;
    if (master_ >= 0 || status < 0) waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // True when the terminal is back in its ordinary line mode.
  bool terminal_restored() {
    termios now{};
    if (tcgetattr(master_, &now) != 0) return false;
    return (now.c_lflag & ICANON) && (now.c_lflag & ECHO) && (now.c_iflag & ICRNL) &&
           (now.c_lflag & ISIG);
  }

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  testing::ScratchDir dir;
  std::string seen;
  bool stop_background_output = false;   // the terminal set as by stty tostop
  bool leader_survives_hang_up = false;  // with job control: the shell ignores SIGHUP
  bool hung_up_before_start = false;     // the terminal is closed before the program runs

 private:
  // 1 when it read something, 0 when nothing came in time, -1 at the end.
  int read_some(int timeout_ms) {
    pollfd wait{master_, POLLIN, 0};
    if (poll(&wait, 1, timeout_ms) <= 0) return 0;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return -1;  // EIO once the program has gone
    seen.append(buffer, static_cast<std::size_t>(got));
    return 1;
  }

  // In the child: the session leader forks the program into a group of its
  // own, gives it the terminal, and continues it whenever it stops.
  [[noreturn]] static void run_as_shell_loop(pid_t program) {
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED) < 0) _exit(125);
      if (!WIFSTOPPED(status))
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      tcsetpgrp(STDIN_FILENO, getpgrp());
      termios now{};
      tcgetattr(STDIN_FILENO, &now);
      const char* shown = (now.c_lflag & ICANON) ? "[stopped canonical]\n" : "[stopped raw]\n";
      [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, shown, strlen(shown));
      usleep(200'000);
      tcsetpgrp(STDIN_FILENO, program);
      kill(-program, SIGCONT);
    }
  }
  // In the child: a writer process feeds `text` through a pipe that
  // becomes standard input.
  static void give_as_standard_input(const std::string& text) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) _exit(123);
    if (fork() == 0) {
      close(pipe_ends[0]);
      [[maybe_unused]] ssize_t ignored = write(pipe_ends[1], text.data(), text.size());
      _exit(0);
    }
    close(pipe_ends[1]);
    dup2(pipe_ends[0], STDIN_FILENO);
    close(pipe_ends[0]);
  }
  static void run_as_shell(bool survives_hang_up) {
    signal(SIGTTOU, SIG_IGN);  // a shell in the background may still set the terminal's group
    pid_t program = fork();
    if (program < 0) _exit(124);
    if (program == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      return;  // goes on to run the program
    }
    setpgid(program, program);
    if (survives_hang_up) signal(SIGHUP, SIG_IGN);
    run_as_shell_loop(program);
  }

  pid_t child_ = -1;
  int master_ = -1;
  int reaped_status_ = -1;
};

inline const std::string format_prompt = "(u)nformated/(Y)es ?";
inline const std::string init_prompt = "Init string for your printer? (N/string<-asis)?";
inline const std::string flip_prompt = "THEN press a key";

}  // namespace flipwise::testing
