#include "page/normaliser.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace flipwise {
namespace {

struct NormaliseCase {
  std::string line;
  int16_t tab_stop;
  std::string normalised;
  bool blank;
};

void PrintTo(const NormaliseCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.line) << " tab " << c.tab_stop;
}

class NormaliseLine : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseLine, EndsWithOneLineFeedWithoutTrailingBlanksOrTabs) {
  std::string line = GetParam().line;
  std::string scratch;
  normalise_line(line, GetParam().tab_stop, scratch);
  EXPECT_TRUE(testing::same_bytes(GetParam().normalised, line));
  EXPECT_EQ(GetParam().blank, is_blank_line(line));
}

const std::string s7(7, ' ');

INSTANTIATE_TEST_SUITE_P(
    Lines, NormaliseLine,
    ::testing::Values(
        NormaliseCase{"abc   \n", 8, "abc\n", false}, NormaliseCase{"   \n", 8, " \n", true},
        NormaliseCase{"\n", 8, "\n", true}, NormaliseCase{"x\n", 8, "x\n", false},
        NormaliseCase{"  x\n", 8, "  x\n", false},
        NormaliseCase{"a\tbc\td\n", 8, "a" + s7 + "bc" + std::string(6, ' ') + "d\n", false},
        NormaliseCase{"a\tbc\td\n", 3, "a  bc d\n", false},
        NormaliseCase{"a\tbc\td\n", -3, "a  bc d\n", false},
        NormaliseCase{"\tx\n", 8, std::string(8, ' ') + "x\n", false},
        NormaliseCase{"\t\tx\n", 1, "  x\n", false},
        NormaliseCase{"\tx\n", -32768, std::string(32768, ' ') + "x\n", false},
        // Blanks go before tabs are expanded, so a trailing tab stays.
        NormaliseCase{"ab\t\n", 8, "ab      \n", false},
        NormaliseCase{"\t\n", 8, std::string(8, ' ') + "\n", true},
        NormaliseCase{"\f\n", 8, "\f\n", false}, NormaliseCase{"\r\n", 8, "\r\n", false},
        NormaliseCase{std::string("a\0b  \n", 6), 8, std::string("a\0b\n", 4), false},
        // Pieces that arrived without a line feed keep their last character.
        NormaliseCase{"abc", 8, "abc\n", false}, NormaliseCase{"abc  ", 8, "abc\n", false},
        NormaliseCase{"x", 8, "x\n", false}, NormaliseCase{"", 8, "\n", true}));

}  // namespace
}  // namespace flipwise
