/*
 * Checks text-mode filtering on blocks in memory through apply_text_mode, and on files in a
 * scratch directory through TextFile. The block tests cut the string to the returned length and
 * compare it with bytes given by hand or built by a plain loop. The file tests read to the end
 * twice with a rewind() between, or alter the file on the disk after opening it and expect
 * changed() to turn true.
 */
#include "platform/text_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "program.h"

namespace flipwise {
namespace {

// `ended` tells whether `raw` holds a Ctrl-Z (0x1a); `kept` stops just before the first one.
struct TextModeCase {
  std::string raw;
  std::string kept;
  bool ended;
};

// Lines 1 .. count, each ending CR LF or LF.
std::string numbered_lines(int count, const char* ending) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + ending;
  return text;
}
std::string crlf_lines(int count) { return numbered_lines(count, "\r\n"); }
std::string lf_lines(int count) { return numbered_lines(count, "\n"); }

void PrintTo(const TextModeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.raw); }

class ApplyTextMode : public ::testing::TestWithParam<TextModeCase> {};

TEST_P(ApplyTextMode, DropsCarriageReturnsAndEndsAtCtrlZ) {
  std::string block = GetParam().raw;
  bool ended = false;
  // The kept bytes are moved together in the same buffer and their number is returned, so the
  // resize cuts off what is left behind them: "a\r\nb\n" goes from 5 bytes to 4.
  block.resize(apply_text_mode(block.data(), block.size(), ended));
  EXPECT_EQ(GetParam().kept, block);
  EXPECT_EQ(GetParam().ended, ended);
}

// Returns in every place and number, against dropping them one by one.
TEST(ApplyTextMode, KeepsEveryOtherByteInOrder) {
  // A fixed seed makes a failing round come again with the same block.
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    std::string block;
    const int length = static_cast<int>(random() % 700);
    // One byte in as many is a return: from all of them to one a line.
    const unsigned returns = round % 4 == 3 ? 30 + random() % 100 : 1 + random() % 8;
    for (int i = 0; i < length; ++i)
      block += random() % returns == 0 ? '\r' : static_cast<char>('a' + i % 26);
    std::string expected;
    for (char c : block)
      if (c != '\r') expected += c;
    bool ended = false;
    block.resize(apply_text_mode(block.data(), block.size(), ended));
    ASSERT_EQ(expected, block) << "round " << round;
    // The blocks hold only returns and the letters a to z, so nothing may be taken for a Ctrl-Z.
    ASSERT_FALSE(ended);
  }
}

// The literal with two Ctrl-Zs is written in two pieces because a hex escape takes in every hex
// digit that follows, and c and d are hex digits.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ApplyTextMode,
    ::testing::Values(TextModeCase{"a\r\nb\n", "a\nb\n", false}, TextModeCase{"\r\r\r", "", false},
                      TextModeCase{"a\rb", "ab", false},
                      TextModeCase{"ab\x1a"
                                   "cd\x1a",
                                   "ab", true},
                      TextModeCase{"\x1a", "", true}, TextModeCase{"a\r\x1a\r", "a", true},
                      // Longer than a 16-byte step, returns at its ends.
                      TextModeCase{crlf_lines(40), lf_lines(40), false},
                      TextModeCase{
                          "\r" + std::string(15, 'x') + "\r\r" + std::string(33, 'y') + "\r",
                          std::string(15, 'x') + std::string(33, 'y'), false},
                      TextModeCase{std::string(20, '\r') + "z", "z", false}));

TEST(TextFile, ReadsInTextModeAgainAfterRewind) {
  testing::ScratchDir dir;
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "line\r\n";
  dir.write("big.txt", text + "\x1a" + "tail");
  Opened<TextFile> opened = TextFile::open(dir.file("big.txt"));
  ASSERT_TRUE(opened) << opened.cause;
  TextFile* file = opened.value.get();
  for (int round = 0; round < 2; ++round) {
    std::string all;
    char buffer[4096];
    while (std::size_t got = file->read(buffer, sizeof buffer)) all.append(buffer, got);
    // Each 6-byte "line\r\n" leaves 5 bytes, 150000 in all; letting the "tail" after the Ctrl-Z
    // through would give 150004.
    EXPECT_EQ(30000u * 5, all.size());
    EXPECT_EQ(std::string::npos, all.find('\r'));
    EXPECT_FALSE(file->failed());
    // Rewinding must also forget that the Ctrl-Z ended the text, or the second round would read
    // nothing.
    ASSERT_TRUE(file->rewind());
  }
  EXPECT_FALSE(file->changed());
}

struct Change {
  const char* name;
  std::function<void(const testing::ScratchDir&)> make;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class InputChanged : public ::testing::TestWithParam<Change> {};

// Whatever happens to the file between the analysis and the printing, the
// job can tell.
TEST_P(InputChanged, IsNoticed) {
  testing::ScratchDir dir;
  dir.write("in.txt", "first version\n");
  Opened<TextFile> file = TextFile::open(dir.file("in.txt"));
  ASSERT_TRUE(file);
  // Asked before the change too, so that a true afterwards can only come from what `make` did.
  EXPECT_FALSE(file.value->changed());
  GetParam().make(dir);
  EXPECT_TRUE(file.value->changed());
}

// Rewritten with the same size, its time is set apart from the first one's
// explicitly, as a clock tick may not have passed.
void rewrite_in_place(const testing::ScratchDir& dir) {
  // Opening for both in and out keeps the old bytes: "FIRST" replaces the first 5 and the size
  // stays 14. The temporary stream is closed at the end of this statement, so its write cannot
  // touch the time set below.
  std::ofstream(dir.file("in.txt"), std::ios::in | std::ios::out | std::ios::binary) << "FIRST";
  timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  utimensat(AT_FDCWD, dir.file("in.txt").c_str(), times, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChanged,
    ::testing::Values(
        Change{"Truncated",
               [](const testing::ScratchDir& d) {
                 ASSERT_EQ(0, truncate(d.file("in.txt").c_str(), 3));
               }},
        Change{"Grown",
               [](const testing::ScratchDir& d) {
                 std::ofstream(d.file("in.txt"), std::ios::app | std::ios::binary) << "more\n";
               }},
        Change{"RewrittenInPlace", rewrite_in_place},
        Change{"ReplacedUnderItsName",
               [](const testing::ScratchDir& d) {
                 // The new file has the same bytes and size as the old one, so comparing the size
                 // alone would miss the exchange.
                 d.write("new.txt", "first version\n");
                 rename(d.file("new.txt").c_str(), d.file("in.txt").c_str());
               }},
        Change{"Removed", [](const testing::ScratchDir& d) { unlink(d.file("in.txt").c_str()); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
