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
#include "terminal_session.h"

namespace flipwise {
namespace {

using testing::flip_prompt;
using testing::format_prompt;
using testing::init_prompt;
using testing::printed;
using testing::sheet_end;
using testing::Terminal;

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
  const std::string big = testing::numbered_lines(300000);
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
