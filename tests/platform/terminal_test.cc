// The dialogue at a real terminal: a pseudo-terminal driving the binary.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "program.h"

namespace flipwise {
namespace {

using testing::printed;
using testing::sheet_end;

class Terminal : public ::testing::Test {
 protected:
  // Starts the program on a new terminal. With `job_control` a small shell
  // runs it in a process group of its own, as an interactive shell does,
  // so that Ctrl-Z really stops it; the shell shows "[stopped canonical]"
  // (or "raw", as it finds the terminal) and lets it go on after 0.2 s.
  // With `text`, standard input is a pipe that gives it, not the terminal.
  void start(std::vector<std::string> arguments, bool job_control = false,
             const std::string& text = "") {
    arguments.insert(arguments.begin(), testing::binary_path());
    mkdir(dir.file("tmp").c_str(), 0700);
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(child_, 0);
    if (child_ != 0) return;
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (!text.empty()) give_as_standard_input(text);
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    if (job_control) run_as_shell();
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

  // Waits for the program to end, reading all it shows; returns its exit
  // status or 128 + the signal that ended it.
  int finish() {
    // A program that hangs is ended, and shows as killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_some(1000) >= 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(child_, SIGKILL);
    }
    int status = 0;
    waitpid(child_, &status, 0);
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
  static void run_as_shell() {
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
    run_as_shell_loop(program);
  }

  pid_t child_ = -1;
  int master_ = -1;
};

const std::string format_prompt = "(u)nformated/(Y)es ?";
const std::string init_prompt = "Init string for your printer? (N/string<-asis)?";
const std::string flip_prompt = "THEN press a key";

TEST_F(Terminal, SingleKeysWithEchoAndPcKeyCodes) {
  dir.write("a.txt", "a\n");
  start({"-sfout.txt", "a.txt"});
  ASSERT_TRUE(wait_for(format_prompt));
  type("u");  // no Enter: the next question comes at once
  ASSERT_TRUE(wait_for(init_prompt));
  std::size_t reply_start = seen.find(init_prompt) + init_prompt.size();
  type("A\x7f");
  ASSERT_TRUE(wait_for("A\b", reply_start));
  type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a lone Escape
  type("\x1b[AZ\r");
  ASSERT_TRUE(wait_for("***** 1 pages"));
  EXPECT_EQ(0, finish());
  // Up arrived as 0 and its code: the zero ends the string that is sent.
  EXPECT_TRUE(testing::same_bytes("A\b\x1b" + printed(5, "a") + sheet_end(5), dir.read("out.txt")));
  std::string shown = seen.substr(reply_start);
  EXPECT_NE(std::string::npos, shown.find("A\b^[Z")) << shown;
  EXPECT_NE(std::string::npos, seen.find(format_prompt + "u"));
  EXPECT_TRUE(terminal_restored());
}

// With the text on standard input (git log | flipwise -), the answers and
// the flip key come from the terminal.
TEST_F(Terminal, TextOnStandardInputTakesItsKeysFromTheTerminal) {
  start({"-sfcon", "-"}, false, "a\n\fb\n");  // the pages are shown on the terminal too
  ASSERT_TRUE(wait_for(format_prompt));
  type("y");
  ASSERT_TRUE(wait_for(init_prompt));
  type("\r");
  ASSERT_TRUE(wait_for(flip_prompt));
  const std::size_t fronts_end = seen.size();
  type("k");
  EXPECT_EQ(0, finish()) << seen;
  EXPECT_NE(std::string::npos, seen.find(printed(5, "a") + sheet_end(5))) << seen;
  EXPECT_NE(std::string::npos, seen.find(printed(3, "b") + sheet_end(3), fronts_end)) << seen;
  EXPECT_TRUE(terminal_restored());
}

TEST_F(Terminal, NoEndsTheRunAndRestoresTheTerminal) {
  dir.write("a.txt", "a\n");
  start({"-sfout.txt", "a.txt"});
  ASSERT_TRUE(wait_for(format_prompt));
  type("n");
  EXPECT_EQ(1, finish());
  EXPECT_TRUE(terminal_restored());
  EXPECT_EQ("", dir.read("out.txt"));
}

TEST_F(Terminal, FlipKeyIsNotEchoed) {
  dir.write("three.txt", "1\n\f2\n\f3\n");
  start({"-c", "-sf/dev/null", "three.txt"});
  ASSERT_TRUE(wait_for(flip_prompt));
  std::size_t after = seen.size();
  type("k");
  EXPECT_EQ(0, finish());
  EXPECT_EQ(std::string::npos, seen.find('k', after));
  EXPECT_TRUE(terminal_restored());
}

TEST_F(Terminal, KeysTypedAheadAnswerNoQuestionNotYetShown) {
  // A key typed during the analysis does not answer the format question.
  std::string big;
  for (int i = 0; i < 300000; ++i) big.append("line ").append(std::to_string(i)).append("\n");
  dir.write("big.txt", big);
  start({"-sf/dev/null", "big.txt"});
  type("n");
  ASSERT_TRUE(wait_for(format_prompt));
  type("y");
  ASSERT_TRUE(wait_for(init_prompt));
  // The second Enter is not the flip key.
  type("\r\r");
  ASSERT_TRUE(wait_for(flip_prompt));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(still_running());
  type("k");
  EXPECT_EQ(0, finish());
  EXPECT_TRUE(terminal_restored());
}

// One side alone has no sheets to turn: no prompt, no key, even to a
// device.
TEST_F(Terminal, OneSideWaitsForNoFlip) {
  dir.write("three.txt", "1\n\f2\n\f3\n");
  for (const char* sides : {"-ef", "-eb", "-ebr"}) {
    start({"-c", sides, "-sf/dev/null", "three.txt"});
    EXPECT_EQ(0, finish()) << sides;
    EXPECT_EQ(std::string::npos, seen.find(flip_prompt)) << sides;
    EXPECT_NE(std::string::npos, seen.find("number of ff in doc")) << sides;
    seen.clear();
  }
}

TEST_F(Terminal, QuestionIsAskedAgainAfterCtrlZAndFg) {
  dir.write("three.txt", "1\n\f2\n\f3\n");
  start({"-sf/dev/null", "three.txt"}, true);
  ASSERT_TRUE(wait_for(format_prompt));
  type("\x1a");
  // The shell finds its terminal as it was, and the question comes again.
  ASSERT_TRUE(wait_for("[stopped canonical]"));
  ASSERT_TRUE(wait_for(format_prompt, seen.find("[stopped canonical]")));
  type("y");
  ASSERT_TRUE(wait_for(init_prompt));
  type("\r");
  ASSERT_TRUE(wait_for(flip_prompt));
  type("k");
  EXPECT_EQ(0, finish());
  EXPECT_TRUE(terminal_restored());
}

struct Interrupt {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>>
      answers;  // each question, and the keys typed at it
  std::string prompt;
};

void PrintTo(const Interrupt& c, std::ostream* os) { *os << c.name; }

class Interrupted : public Terminal, public ::testing::WithParamInterface<Interrupt> {};

TEST_P(Interrupted, CtrlCEndsTheRunAndRestoresTheTerminal) {
  dir.write("three.txt", "1\n\f2\n\f3\n");
  start(GetParam().arguments);
  for (const auto& [question, keys] : GetParam().answers) {
    ASSERT_TRUE(wait_for(question));
    type(keys);
  }
  ASSERT_TRUE(wait_for(GetParam().prompt));
  type("\x03");
  EXPECT_EQ(128 + SIGINT, finish());
  EXPECT_TRUE(terminal_restored());
  // The holding file had no name, so nothing is left behind.
  EXPECT_EQ(0u, static_cast<std::size_t>(
                    std::distance(std::filesystem::directory_iterator(dir.file("tmp")),
                                  std::filesystem::directory_iterator())));
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, Interrupted,
    ::testing::Values(
        Interrupt{"AtTheFormatQuestion", {"-sf/dev/null", "three.txt"}, {}, format_prompt},
        Interrupt{
            "AtTheInitString", {"-sf/dev/null", "three.txt"}, {{format_prompt, "y"}}, init_prompt},
        Interrupt{"AtTheFlip",
                  {"-sf/dev/null", "three.txt"},
                  {{format_prompt, "y"}, {init_prompt, "\r"}},
                  flip_prompt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
