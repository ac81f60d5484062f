#include "platform/text_input.h"

#include <gtest/gtest.h>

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
                                           TextModeCase{"ab\x1a" "cd\x1a", "ab", true},
                                           TextModeCase{"\x1a", "", true},
                                           TextModeCase{"a\r\x1a\r", "a", true}));

TEST(TextFile, ReadsInTextModeAgainAfterRewind) {
  testing::ScratchDir dir;
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "line\r\n";
  dir.write("big.txt", text + "\x1a" + "tail");
  std::string why;
  bool one_pass_only = true;
  auto file = TextFile::open(dir.file("big.txt"), why, one_pass_only);
  EXPECT_FALSE(one_pass_only);
  ASSERT_TRUE(file);
  for (int round = 0; round < 2; ++round) {
    std::string all;
    char buffer[4096];
    while (std::size_t got = file->read(buffer, sizeof buffer)) all.append(buffer, got);
    EXPECT_EQ(30000u * 5, all.size());
    EXPECT_EQ(std::string::npos, all.find('\r'));
    EXPECT_FALSE(file->failed());
    ASSERT_TRUE(file->rewind());
  }
}

}  // namespace
}  // namespace flipwise
