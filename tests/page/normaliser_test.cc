/*
 * Runs one table of lines through two routes to the same result. The first test lets
 * normalise_line change a string in place, then compares its bytes and asks is_blank_line about
 * it. The second leaves the piece where it lies, finds its tabs once and hands them to
 * measure_line and normalise_to, whose lengths and blank flags must agree with the table.
 */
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

// PrintToString escapes control characters, so tabs and line feeds show in the test output.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.line) << " tab " << c.tab_stop;
}

class NormaliseLine : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseLine, EndsWithOneLineFeedWithoutTrailingBlanksOrTabs) {
  std::string line = GetParam().line;
  std::string scratch;
  normalise_line(line, GetParam().tab_stop, scratch);
  EXPECT_TRUE(testing::same_bytes(GetParam().normalised, line));
  // Asked of the normalised line, so the order matters: the call above has already changed it.
  EXPECT_EQ(GetParam().blank, is_blank_line(line));
}

// What the reader is told of a line, copied or measured where it lies,
// agrees with the line itself.
TEST_P(NormaliseLine, SaysHowLongAndWhetherBlank) {
  const NormaliseCase& c = GetParam();
  if (c.line.find('\f') != std::string::npos) return;  // the reader cuts those first
  // Keeps wide_slack readable bytes behind the piece; the view leaves them out, so they must not
  // count in its length.
  const std::string padded = c.line + std::string(wide_slack, '\0');
  const std::string_view piece(padded.data(), c.line.size());
  const Tabs tabs = find_tabs(piece);
  // The column count is a size_t because a tab stop of -32768 stands for 32768 columns, too many
  // for an int16_t.
  const std::size_t stop = tab_columns(c.tab_stop);
  // The room is worked out before anything is written, as normalise_to gets only a bare pointer to
  // it.
  std::string out(normalised_room(piece, stop, tabs), '\0');
  for (const Measure& m :
       {measure_line(piece, stop, tabs), normalise_to(out.data(), piece, stop, tabs)}) {
    // The length counts the closing line feed, even one the piece came without: "abc" measures 4.
    EXPECT_EQ(c.normalised.size(), m.length);
    EXPECT_EQ(c.blank, m.blank);
  }
}

// What a tab after one character fills at a stop of 8.
const std::string s7(7, ' ');

// Tabs fill up to the next multiple of the stop. In "a\tbc\td" at 3, the first goes from column 1
// to 3 and the second from 5 to 6; at 8 they end at 8 and 16. Two blanks, a tab, 20 blanks and a
// tab reach 8, 28 and then 32, all blank. A line of blanks alone keeps one.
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
        // Long runs of trailing blanks, and blank tests over many bytes.
        NormaliseCase{std::string(40, ' ') + "\n", 8, " \n", true},
        NormaliseCase{std::string("x") + std::string(40, ' ') + "\n", 8, "x\n", false},
        NormaliseCase{std::string("ab") + std::string(16, ' ') + "\n", 8, "ab\n", false},
        NormaliseCase{std::string(17, 'q') + std::string(33, ' ') + "\n", 8,
                      std::string(17, 'q') + "\n", false},
        NormaliseCase{std::string("  \t") + std::string(20, ' ') + "\t\n", 8,
                      std::string(32, ' ') + "\n", true},
        NormaliseCase{std::string("  \t") + std::string(20, ' ') + "\tz\n", 8,
                      std::string(32, ' ') + "z\n", false},
        NormaliseCase{
            std::string("  \t") + std::string(10, ' ') + "y" + std::string(20, ' ') + "\t\n", 8,
            std::string(18, ' ') + "y" + std::string(21, ' ') + "\n", false},
        // Pieces that arrived without a line feed keep their last character.
        NormaliseCase{"abc", 8, "abc\n", false}, NormaliseCase{"abc  ", 8, "abc\n", false},
        NormaliseCase{"x", 8, "x\n", false}, NormaliseCase{"", 8, "\n", true}));

}  // namespace
}  // namespace flipwise
