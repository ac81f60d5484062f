/*
 * Checks the bytes that print_page writes for one page. A LayoutCase holds the page's number,
 * lines, leading blanks and settings changes, together with the expected output. lay_out turns
 * these into Settings, an InfoTemplate, a PageBuffer and a ReaderState, runs print_page into a
 * StringSink and returns the text, which the parameterized test compares whole. Two plain tests
 * follow: one for a sheet too long to spell out, checked by its ends and its line feeds, and one
 * for a sink that fails, checked through the line the Writer keeps.
 */
#include "page/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "job/info_line.h"
#include "memory_streams.h"

namespace flipwise {
namespace {

using testing::blanks;
using testing::margin;
using testing::printed;
using testing::printed_last;
using testing::same_bytes;
using testing::sheet_end;

// One page and the exact output it must give. Cases are brace-initialized by position, so
// reordering the fields means reordering each entry in the table.
struct LayoutCase {
  // Also the test's name suffix, so within the table it must be unique and made only of characters
  // GoogleTest accepts in a test name.
  const char* name;
  // Changes the settings from their defaults; nullptr leaves them alone.
  std::function<void(Settings&)> configure;
  // Its parity picks the side: the odd pages here expect a left margin of 5, the even ones a
  // margin of 3.
  int page_number;
  std::vector<std::string> lines;  // without their line feeds
  // Blank lines wanted above the first line. Fewer may be printed, when the page would not fit or
  // an info line takes the place of one.
  int16_t lead;
  // The whole expected output, margins and sheet end included.
  std::string sheet;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LayoutCase's namespace;
// without it a failure would not show the case by its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Lays out one page with the info line "-dp" (" Page N ").
std::string lay_out(const LayoutCase& c) {
  Settings settings;
  settings.info_definition = "p";
  // Runs after the definition is set, so a case could replace that too, and before the info line
  // is composed and the Writer built, so both see the final settings. The check is needed because
  // calling an empty std::function throws.
  if (c.configure) c.configure(settings);
  InfoTemplate info;
  std::ostringstream err;
  // The file name and date are fixed and, with the definition "p", show up in none of the expected
  // info lines. Messages sent to err are not checked.
  compose_info_line(info, settings, "file.txt", "Tue Dec 22 03:16:00 2026", err);
  StringSink out;
  Writer writer{settings, info};
  // Set by hand, since no earlier page was printed to count up from. The number selects the margin
  // and appears in the info line.
  writer.position.page_number = c.page_number;
  PageBuffer page;
  // The line feed is added here, so the cases list bare text. An empty list skips the loop and
  // leaves the buffer unfilled, with last_lines at 0.
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    page.set_line(static_cast<int>(i), c.lines[i] + "\n");
  ReaderState state;
  // Must match the number of lines stored above: this is how print_page learns how much of the
  // buffer belongs to the page.
  state.last_lines = static_cast<int16_t>(c.lines.size());
  state.last_lead = c.lead;
  // The sink is the caller's choice, so even pages, which would be held, land in the same string
  // as odd ones.
  print_page(writer, out, page, state);
  return out.text();
}

// The fixture adds no state. Its cases register as Layouts/PrintPage, apart from the plain
// PrintPage tests further down.
class PrintPage : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrintPage, LaysThePageOutOnItsSheet) {
  // Expected text first, actual second.
  EXPECT_TRUE(same_bytes(GetParam().sheet, lay_out(GetParam())));
}

// Makes a configure function that changes only the page length. The lambda captures lines by value
// because it is called long after this function has returned.
auto length(int16_t lines) {
  return [lines](Settings& s) { s.page_length = lines; };
}

// The info line's text for page 1, without a margin; printed and printed_last supply that. Cases
// for other pages spell out their own.
const std::string info1 = " Page 1 ";

// The default sheet has 60 rows, as the bottom info case shows: 3 lines, 56 blanks and the info
// line. Text lines win over the top area: with 3 rows and 2 lines, only 3 - 2 = 1 of 4 leading
// blanks is printed. A line landing on the last row ends the sheet itself through printed_last,
// with no sheet_end after it. With 2 rows and 3 lines, "b" ends the first sheet and "c" starts a
// second, which sheet_end closes.
INSTANTIATE_TEST_SUITE_P(Layouts, PrintPage,
                         ::
                             testing::Values(LayoutCase{"DefaultOddPage",
                                                        nullptr,
                                                        1,
                                                        {"a", "b"},
                                                        0,
                                                        printed(5, "a") + printed(5, "b") +
                                                            sheet_end(5)},
                                             // Held for the back of its sheet, as it will print
                                             // there.
                                             LayoutCase{"EvenPageIsHeldLaidOutForItsBack",
                                                        nullptr,
                                                        2,
                                                        {"a", "b"},
                                                        1,
                                                        blanks(3, 1) + printed(3, "a") +
                                                            printed(3, "b") + sheet_end(3)},
                                             LayoutCase{"HeldPageHasItsOwnInfoLine",
                                                        [](Settings& s) { s.info_on_top = true; },
                                                        4,
                                                        {"a"},
                                                        0,
                                                        printed(3, " Page 4 ") + printed(3, "a") +
                                                            sheet_end(3)},
                                             LayoutCase{
                                                 "BackPageHasTheEvenMargin",
                                                 nullptr,
                                                 2,
                                                 {"a", "b"},
                                                 0,
                                                 printed(3, "a") + printed(3, "b") + sheet_end(3)},
                                             LayoutCase{"NegativeMarginGivesNone",
                                                        [](Settings& s) { s.odd_left_margin = -3; },
                                                        1,
                                                        {"a"},
                                                        0,
                                                        printed(0, "a") + sheet_end(0)},
                                             LayoutCase{
                                                 "LinesReachingTheFormFeedPositionEndTheSheet",
                                                 length(3),
                                                 1,
                                                 {"a", "b", "c"},
                                                 0,
                                                 printed(5, "a") + printed(5, "b") +
                                                     printed_last(5, "c")},
                                             LayoutCase{
                                                 "BottomInfoOnAShortPage",
                                                 [](Settings& s) { s.info_on_bottom = true; },
                                                 1,
                                                 {"a", "b", "c"},
                                                 0,
                                                 printed(5, "a") + printed(5, "b") +
                                                     printed(5, "c") + blanks(5, 56) +
                                                     printed_last(5, info1)},
                                             LayoutCase{"TopInfoBelowTheTopMargin",
                                                        [](Settings& s) {
                                                          // The margin's two rows stay blank and the info line
                                                          // comes after them. Leading blanks behave
                                                          // differently: in the next case the info line
                                                          // replaces the first of three, leaving two.
                                                          s.info_on_top = true;
                                                          s.top_margin = 2;
                                                        },
                                                        1,
                                                        {"a"},
                                                        0,
                                                        blanks(5, 2) + printed(5, info1) +
                                                            printed(5, "a") + sheet_end(5)},
                                             LayoutCase{"TopInfoTakesATopBlankLinesPlace",
                                                        [](Settings& s) { s.info_on_top = true; },
                                                        1,
                                                        {"a"},
                                                        3,
                                                        printed(5, info1) + blanks(5, 2) +
                                                            printed(5, "a") + sheet_end(5)},
                                             LayoutCase{"TopAreaIsCutSoThePageFits",
                                                        length(3),
                                                        1,
                                                        {"a", "b"},
                                                        4,
                                                        blanks(5, 1) + printed(5, "a") +
                                                            printed_last(5, "b")},
                                             LayoutCase{"PageLongerThanTheSheetRunsOn",
                                                        length(2),
                                                        1,
                                                        {"a", "b", "c"},
                                                        0,
                                                        printed(5, "a") + printed_last(5, "b") +
                                                            printed(5, "c") + sheet_end(5)},
                                             LayoutCase{"LongerPageWithBottomInfoGetsNoPageEnd",
                                                        [](Settings& s) {
                                                          // The same page as in the case before, but with
                                                          // bottom info on the output stops after "c": neither
                                                          // the info line nor a sheet end follows the overrun.
                                                          s.page_length = 2;
                                                          s.info_on_bottom = true;
                                                        },
                                                        1,
                                                        {"a", "b", "c"},
                                                        0,
                                                        printed(5, "a") + printed_last(5, "b") +
                                                            printed(5, "c")},
                                             LayoutCase{
                                                 "EmptyPageTakesASheet", nullptr, 1, {}, 0, sheet_end(5)},
                                             LayoutCase{
                                                 "EmptyPageKeepsItsTopBlanks", nullptr, 1, {}, 2, blanks(5, 2) + sheet_end(5)},
                                             LayoutCase{"EmptyPageShowsNoTopInfoWithoutATopBlank",
                                                        [](Settings& s) { s.info_on_top = true; },
                                                        1,
                                                        {},
                                                        0,
                                                        sheet_end(5)},
                                             LayoutCase{"EmptyPageShowsTopInfoInItsTopBlank",
                                                        [](Settings& s) { s.info_on_top = true; },
                                                        1,
                                                        {},
                                                        1,
                                                        printed(5, info1) + sheet_end(5)},
                                             LayoutCase{"EmptyPageAlwaysShowsBottomInfo",
                                                        [](Settings& s) {
                                                          // No text, so two blank rows bring the info line to
                                                          // row 3, the last. Unlike top info on an empty page,
                                                          // it needs no leading blank to replace.
                                                          s.page_length = 3;
                                                          s.info_on_bottom = true;
                                                        },
                                                        1,
                                                        {},
                                                        0,
                                                        blanks(5, 2) + printed_last(5, info1)},
                                             LayoutCase{"BothInfoLinesOnAPageOneShortOfTheSheet",
                                                        [](Settings& s) {
                                                          // Three rows less two lines leave one to spare. The
                                                          // top info line takes it, "b" then lands on row 3
                                                          // and ends the sheet, and the bottom info line is
                                                          // dropped.
                                                          s.page_length = 3;
                                                          s.info_on_top = s.info_on_bottom = true;
                                                        },
                                                        1,
                                                        {"a", "b"},
                                                        0,
                                                        printed(5, info1) + printed(5, "a") +
                                                            printed_last(5, "b")},
                                             LayoutCase{
                                                 "BackPageWithTopMarginAndInfoIsLaidOutLikeAFront",
                                                 [](Settings& s) {
                                                   // Same settings as the page 1 case with a top
                                                   // margin; only the left margin, 3 for 5, and the
                                                   // page number differ.
                                                   s.info_on_top = true;
                                                   s.top_margin = 2;
                                                 },
                                                 4,
                                                 {"a"},
                                                 0,
                                                 blanks(3, 2) + printed(3, " Page 4 ") +
                                                     printed(3, "a") + sheet_end(3)},
                                             LayoutCase{
                                                 "LongLineIsWrittenWhole",
                                                 nullptr,
                                                 1,
                                                 {std::string(1000, 'L')},
                                                 0,
                                                 printed(5, std::string(1000, 'L')) + sheet_end(5)},
                                             // Longer than the sink's buffer: it goes past the
                                             // buffer, and its line end must still follow it in
                                             // order.
                                             LayoutCase{
                                                 "LineLongerThanTheBufferKeepsItsLineEndInOrder",
                                                 length(2),
                                                 1,
                                                 {std::string(70000, 'L'), "b"},
                                                 0,
                                                 printed(5, std::string(70000, 'L')) +
                                                     printed_last(5, "b")},
                                             // The info line would push the last line off the
                                             // sheet: it is left out.
                                             LayoutCase{"TopInfoIsLeftOffAFullPage",
                                                        [](Settings& s) {
                                                          // Three lines in three rows leave 3 - 3 = 0 for the
                                                          // top area; one line fewer and the info line would
                                                          // appear, as in the case with both info lines.
                                                          s.page_length = 3;
                                                          s.info_on_top = true;
                                                        },
                                                        1,
                                                        {"a", "b", "c"},
                                                        0,
                                                        printed(5, "a") + printed(5, "b") +
                                                            printed_last(5, "c")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the row counting at the top of the int16_t range: the bottom info line is reached only
// after filling tens of thousands of rows, and a counter that wrapped would miss it.
TEST(PrintPage, HugeSheetWithBottomInfoEnds) {
  // Name and sheet stay empty: this case is not in the table, and lay_out reads neither.
  LayoutCase huge{"",
                  [](Settings& s) {
                    // The largest int16_t. The top margin is added to it, so the full sheet has
                    // more rows than that type can count.
                    s.page_length = 32767;
                    s.top_margin = 5;
                    s.info_on_bottom = true;
                  },
                  1,
                  {"a"},
                  0,
                  ""};
  std::string out = lay_out(huge);
  // Computed as int: 32772 rows, made of 5 blanks, "a", 32765 more blanks and the info line.
  const int sheet = 32767 + 5;
  const std::string top = blanks(5, 5) + printed(5, "a");
  EXPECT_EQ(top, out.substr(0, top.size()));
  // Compares just the tail, as the line above compares just the head; the rows between are covered
  // only by the count below.
  EXPECT_EQ(printed_last(5, info1), out.substr(out.size() - printed_last(5, info1).size()));
  // Each row but the last ends in a line feed, so 32772 rows give 32771.
  EXPECT_EQ(static_cast<std::size_t>(sheet - 1),
            static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')));
}

// When a write fails, the Writer must keep the line being written, so that the caller can tell
// which one was lost.
TEST(PrintPage, NamesTheLineAFailedHoldingWriteHit) {
  Settings settings;
  // Filled in by hand, not composed: under the default settings no info line is printed.
  InfoTemplate info{"\n", {}};
  StringSink holding;
  // Broken before print_page runs, so no write can succeed first.
  holding.break_after(0);
  Writer writer{settings, info};
  // An even page, the kind that is held for the back of its sheet.
  writer.position.page_number = 2;
  PageBuffer page;
  // As long as the sink's whole buffer before the margin and line feed are counted, so it cannot
  // just sit there: the write, and its failure, must come while this line is being printed. A
  // short line could stay buffered, and the failure would surface later.
  page.set_line(0, std::string(Sink::capacity, 'x') + "\n");
  ReaderState state;
  state.last_lines = 1;
  print_page(writer, holding, page, state);
  // The failure is read from the sink, and the line it hit from the Writer.
  EXPECT_TRUE(holding.failed());
  EXPECT_EQ(page.line(0), writer.lost_line);
}

}  // namespace
}  // namespace flipwise
