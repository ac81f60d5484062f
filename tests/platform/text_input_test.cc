#include "platform/text_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "program.h"

namespace flipwise {
namespace {

struct TextModeCase {
  std::string raw;
  std::string kept;
  bool ended;
};

void PrintTo(const TextModeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.raw); }

class ApplyTextMode : public ::testing::TestWithParam<TextModeCase> {};

TEST_P(ApplyTextMode, DropsCarriageReturnsAndEndsAtCtrlZ) {
  std::string block = GetParam().raw;
  bool ended = false;
  block.resize(apply_text_mode(block.data(), block.size(), ended));
  EXPECT_EQ(GetParam().kept, block);
  EXPECT_EQ(GetParam().ended, ended);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ApplyTextMode,
                         ::testing::Values(TextModeCase{"a\r\nb\n", "a\nb\n", false},
                                           TextModeCase{"\r\r\r", "", false},
                                           TextModeCase{"a\rb", "ab", false},
                                           TextModeCase{"ab\x1a"
                                                        "cd\x1a",
                                                        "ab", true},
                                           TextModeCase{"\x1a", "", true},
                                           TextModeCase{"a\r\x1a\r", "a", true}));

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
    EXPECT_EQ(30000u * 5, all.size());
    EXPECT_EQ(std::string::npos, all.find('\r'));
    EXPECT_FALSE(file->failed());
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
  EXPECT_FALSE(file.value->changed());
  GetParam().make(dir);
  EXPECT_TRUE(file.value->changed());
}

// Rewritten with the same size, its time is set apart from the first one's
// explicitly, as a clock tick may not have passed.
void rewrite_in_place(const testing::ScratchDir& dir) {
  std::ofstream(dir.file("in.txt"), std::ios::in | std::ios::out | std::ios::binary) << "FIRST";
  timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  utimensat(AT_FDCWD, dir.file("in.txt").c_str(), times, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChanged,
    ::testing::Values(
        Change{"Truncated",
               [](const testing::ScratchDir& d) { truncate(d.file("in.txt").c_str(), 3); }},
        Change{"Grown",
               [](const testing::ScratchDir& d) {
                 std::ofstream(d.file("in.txt"), std::ios::app | std::ios::binary) << "more\n";
               }},
        Change{"RewrittenInPlace", rewrite_in_place},
        Change{"ReplacedUnderItsName",
               [](const testing::ScratchDir& d) {
                 d.write("new.txt", "first version\n");
                 rename(d.file("new.txt").c_str(), d.file("in.txt").c_str());
               }},
        Change{"Removed", [](const testing::ScratchDir& d) { unlink(d.file("in.txt").c_str()); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
