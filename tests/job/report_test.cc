/*
 * Checks the byte-exact text of the statistics report, the keys an operator may answer with, and
 * the sending of the printer's initialisation string. The report tests turn option strings into
 * settings, run the input through the page reader to gather figures, and compare what print_report
 * writes to a string stream. The dialogue tests put a fake keyboard and a string stream in place
 * of a terminal, so each case fixes both the keys and the prompts expected. The unformatted flag
 * links the two halves: print_report sets it from the figures, and ask_operator takes it as the
 * assumption the operator may overturn.
 */
#include "job/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "cli/options.h"
#include "fakes.h"
#include "memory_streams.h"

namespace flipwise {
namespace {

using testing::same_bytes;

// Holds the block as printed with the default settings. It suits cases whose options leave these
// figures alone, such as sides and page ranges; a case that changes a margin or the width has to
// match other parts of the text.
const std::string options_block =
    "        CURRENT OPTIONS:\n"
    "Bottom page margin   ->  0 - tOp page margin       ->  0\n"
    "odd page Left margin ->  5 - even page left maRgin ->  3\n"
    "Page length          -> 60 - Form length           -> 66\n"
    "page Width (columns) -> 80 - columns per Tab stop  ->  8\n";

// The statistics as the job's analysis gathers them: plain lines are
// measured in place, not stored.
FileStatistics read_statistics(const std::string& input, const Settings& settings) {
  StringSource source(input);
  LineSource lines(source);
  Reader reader;
  reader.keep_lines = false;
  // The body is empty because the figures gather in the reader as each page is read; the pages
  // themselves are not needed. The same reader must serve the whole loop, or the totals would
  // cover one page only.
  while (read_page(reader, lines, settings, settings.form_length)) {
  }
  return reader.stats;
}

// Runs the whole path from options to text. The options are parsed before the input is read, since
// the reading itself depends on the settings. Parser and report share one stream, so a complaint
// about an option would land in the returned text and fail an exact comparison.
std::string report(const std::string& input, std::initializer_list<const char*> options,
                   bool& unformatted) {
  Settings settings;
  std::ostringstream err;
  for (const char* option : options) parse_option(settings, option, err);
  // The report shows this template as it stands, with %d unfilled and its own line end, which is
  // why the expected texts contain " Page %d \n" literally.
  InfoTemplate info{" Page %d \n", {7}};
  print_report(err, settings, read_statistics(input, settings), info, unformatted);
  return err.str();
}

// The flag starts true so that the final false proves print_report writes it rather than leaving
// it alone. Empty input still counts as one page of 0 lines, and the minimum of blank lines after
// a form feed shows 256 when no form feed was read.
TEST(PrintReport, EmptyFile) {
  bool unformatted = true;
  EXPECT_TRUE(same_bytes(options_block + "unused Idline-> Page %d \n"
                                         "        ABOUT YOUR FILE: (ff is form feed)\n"
                                         " min blank lines after ff= 256 max=   0\n"
                                         " min blank lines befor ff=   0 max=   0\n"
                                         " min lines/page          =   0 max=   0 ->    1 time(s)\n"
                                         " max line len            =   0\n"
                                         " number of ff in doc     =   0 \n",
                         report("", {}, unformatted)));
  EXPECT_FALSE(unformatted);
}

// Ends every copy with a line feed, the last included, so count is exactly the number of lines; a
// count of 0 gives an empty string.
std::string lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// Both pages hold 66 lines against a page length of 60, so the maximum of 66 is reached 2 times,
// with the single form feed between them. Here the flag starts false, the opposite of the empty
// case, so the change to true must come from the report.
TEST(PrintReport, PagesLongerThanThePageLengthMakeTheFileUnformatted) {
  bool unformatted = false;
  std::string text = report(lines(66, "x") + "\f" + lines(66, "y"), {"it"}, unformatted);
  EXPECT_TRUE(unformatted);
  EXPECT_TRUE(same_bytes(options_block + "top Idline-> Page %d \n"
                                         "        ABOUT YOUR FILE: (ff is form feed)\n"
                                         " min blank lines after ff=   0 max=   0\n"
                                         " min blank lines befor ff=   0 max=   0\n"
                                         " min lines/page          =   0 max=  66 ->    2 time(s)\n"
                                         " max line len            =   1\n"
                                         " number of ff in doc     =   1 \n"
                                         "***** We have trouble with page len:\n"
                                         "  max lines on page too BIG=  66 while page len=  60\n"
                                         "Solution? - lets assume unformated file.\n",
                         text));
}

const std::string long_line_warning =
    "***** We have trouble with line length - either:\n"
    "  your printer will wrap & i lose my place\n"
    "  your printer will lose the end of some lines\n";

TEST(PrintReport, OneMarginTooWideIsEnoughForTheWarning) {
  // 76 + 5 is over 80 though 76 + 3 is not.
  bool unformatted = false;
  // The count of lines over the width stays 0 because it compares the bare line, 76 against 80;
  // the warning comes from the line plus its margin.
  std::string text = report(std::string(76, 'w') + "\n", {}, unformatted);
  EXPECT_NE(std::string::npos, text.find(" max line len            =  76\n"
                                         " # lines > w( 80)        =   0\n"));
  EXPECT_TRUE(text.ends_with(long_line_warning +
                             "Solution? - you may be able to adjust the left margin.\n"));
  // Swaps the two margins, giving 76 + 3 on odd pages and 76 + 5 on even ones, so a check that
  // looked at the odd side alone would fail here.
  std::string other_side = report(std::string(76, 'w') + "\n", {"l3", "r5"}, unformatted);
  EXPECT_TRUE(other_side.ends_with(long_line_warning +
                                   "Solution? - you may be able to adjust the left margin.\n"));
}

struct LongestCase {
  std::string input;
  int longest;
};

class LongestLine : public ::testing::TestWithParam<LongestCase> {};

// Lines of blanks are measured where they lie in the analysis: what a line
// keeps of them must be counted as the normaliser would keep it.
TEST_P(LongestLine, OfBlankLinesIsWhatTheyKeep) {
  bool unformatted = false;
  char expected[64];
  // The width of 4 has to match the report's own field: a longest line of 1 is searched for as
  // three spaces and the digit.
  std::snprintf(expected, sizeof expected, " max line len            =%4d\n", GetParam().longest);
  EXPECT_NE(std::string::npos, report(GetParam().input, {}, unformatted).find(expected));
}

// Lines with nothing in them measure 0, while a line of spaces measures 1 however many it has, be
// it one, three or five. The last case ends without a line feed, so the unfinished line must be
// measured too.
INSTANTIATE_TEST_SUITE_P(Blanks, LongestLine,
                         ::testing::Values(LongestCase{"\n\n\n", 0},
                                           LongestCase{"   \n \n     \n", 1},
                                           LongestCase{"\n\n   ", 1}));

TEST(PrintReport, LinesTooLongForTheMarginsAreWarnedOf) {
  bool unformatted = false;
  // Two lines despite the name: the 81 columns set the maximum, and only that line is counted as
  // over 80.
  const std::string line76 = std::string(76, 'w') + "\n" + std::string(81, 'v') + "\n";
  std::string text = report(line76, {}, unformatted);
  EXPECT_NE(std::string::npos, text.find(" max line len            =  81\n"
                                         " # lines > w( 80)        =   1\n"));
  EXPECT_TRUE(text.ends_with(long_line_warning +
                             "Solution? - you may be able to adjust the left margin.\n"));

  // With a left margin of 4 the odd side comes to exactly 80 and the even side to 79. Reaching the
  // width is still a fit, so both the warning and the count of long lines are left out.
  std::string fits = report(std::string(76, 'w') + "\n", {"l4"}, unformatted);
  EXPECT_EQ(std::string::npos, fits.find("# lines"));
  EXPECT_EQ(std::string::npos, fits.find("trouble"));

  // With both margins at 0 there is nothing left to reduce, so the text must end at the warning,
  // without the advice about the left margin.
  std::string no_margins = report(std::string(90, 'w') + "\n", {"l0", "r0"}, unformatted);
  EXPECT_TRUE(no_margins.ends_with(long_line_warning));
}

struct PlanCase {
  std::vector<const char*> options;
  std::string line;  // after the settings block; "" for none
};

class PlanLine : public ::testing::TestWithParam<PlanCase> {};

// The plan line belongs between the info line and the statistics heading. Including that heading
// in the expected start also proves the empty cases: had a plan line been printed, the heading
// would not follow at once.
TEST_P(PlanLine, StatesSidesAndPagesThatDifferFromTheDefault) {
  Settings settings;
  std::ostringstream err;
  for (const char* option : GetParam().options) parse_option(settings, option, err);
  bool unformatted = false;
  print_report(err, settings, read_statistics("a\n", settings), InfoTemplate{"\n", {}},
               unformatted);
  const std::string expected = options_block + "unused Idline->\n" + GetParam().line +
                               "        ABOUT YOUR FILE: (ff is form feed)\n";
  EXPECT_TRUE(err.str().starts_with(expected)) << err.str();
}

// The first three cases spell the default in different ways and print no line. A range is widened
// to whole sheets, front odd and back even: 8-19 becomes 7 to 20, and 3-3 becomes 3 to 4. With
// backs only, a start at 14 stays 14, as that page is itself a back.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanLine,
    ::testing::Values(
        PlanCase{{}, ""}, PlanCase{{"efb", "a1"}, ""}, PlanCase{{"e", "a"}, ""},
        PlanCase{
            {"er", "a8-19"},
            "sides: fronts, then backs in reverse order, with a blank back first when the last "
            "sheet has no back; pages 7 to 20\n"},
        PlanCase{{"ef"}, "sides: fronts only\n"},
        PlanCase{{"eb", "a14"}, "sides: backs only; pages 14 to the end\n"},
        PlanCase{{"a3-3"}, "sides: fronts, then backs; pages 3 to 4\n"}));

// A page length of -5 is shown as given, and the one line read already exceeds it, so the flag
// ends true. The width of 1000 fills its field, leaving no space after the arrow.
TEST(PrintReport, ShowsTheBottomInfoLineAndLargeNumbers) {
  bool unformatted = false;
  std::string text = report("a\n", {"ib", "p-5", "w1000"}, unformatted);
  EXPECT_NE(std::string::npos,
            text.find("Page length          -> -5 - Form length           -> 66\n"));
  EXPECT_NE(std::string::npos, text.find("page Width (columns) ->1000 -"));
  EXPECT_NE(std::string::npos, text.find("bottom Idline->"));
  EXPECT_TRUE(unformatted);
}

// Past 16 bits the figures stay whole, and the fields widen to hold them.
TEST(PrintReport, CountsPastSixteenBitsStayWhole) {
  // 40000 is above 32767, the top of a signed 16-bit number, and the 90001 further down is above
  // 65535, the top of an unsigned one. Each "x\n\f" makes a page of one line, so the maximum of 1
  // is met 40000 times.
  bool unformatted = false;
  std::string many_pages;
  for (int i = 0; i < 40000; ++i) many_pages += "x\n\f";
  std::string text = report(many_pages, {}, unformatted);
  EXPECT_NE(std::string::npos,
            text.find(" min lines/page          =   0 max=   1 -> 40000 time(s)\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find(" number of ff in doc     =40000 \n")) << text;

  // Three tabs of 30000 columns: a line of 90001, which does not fit 80.
  std::string wide = report("\t\t\tx\n", {"t30000"}, unformatted);
  EXPECT_NE(std::string::npos, wide.find(" max line len            =90001\n"
                                         " # lines > w( 80)        =   1\n"))
      << wide;
  EXPECT_NE(std::string::npos, wide.find(long_line_warning));
}

struct DialogueCase {
  // Becomes part of the test's name, so it must be unique in the list and made of letters and
  // digits.
  const char* name;
  std::string keys;
  bool unformatted_before;
  Answer answer;
  bool unformatted_after;
  std::string sent;  // the initialisation string kept, to be sent
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialogueCase. Without it a failure would show the raw bytes of the case.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

class AskOperator : public ::testing::TestWithParam<DialogueCase> {};

// Starts in the middle of a word: the text before it ends in "assuming " or "assuming un",
// according to the flag on entry.
const std::string format_question =
    "formated how does it look for continuing\n    (f)ormated/(n)o/(u)nformated/(Y)es ?";
const std::string init_question = "Init string for your printer? (N/string<-asis)?";

TEST_P(AskOperator, TakesTheKeysAsTheyCome) {
  const DialogueCase& c = GetParam();
  Settings settings;
  testing::FakeKeyboard keys(c.keys);
  std::ostringstream err;
  Dialogue dialogue{settings, keys, err};
  bool unformatted = c.unformatted_before;
  EXPECT_EQ(c.answer, ask_operator(dialogue, unformatted));
  EXPECT_EQ(c.unformatted_after, unformatted);
  EXPECT_TRUE(same_bytes(c.sent, dialogue.init_string));
  std::vector<std::string> questions = {std::string("***** assuming ") +
                                        (c.unformatted_before ? "un" : "") + format_question};
  // Stopping at the first question ends the dialogue, so the question about the init string must
  // not appear.
  if (c.answer == Answer::go_on) questions.push_back(init_question);
  // The keyboard hears of each question just before it is shown.
  EXPECT_EQ(questions, keys.questions);
  std::string asked;
  for (const std::string& question : questions) asked += question + "\n";
  EXPECT_TRUE(same_bytes(asked, err.str()));
  // However many entries the keyboard recorded, each must be true: no key may be read with the
  // echo off.
  EXPECT_EQ(std::vector<bool>(keys.echoes.size(), true), keys.echoes);
}

// The first question takes a single key with no Enter; the second takes keys up to "\r" or the end
// of input. So "yAB\r" answers yes and keeps "AB". A reply of just N or n means none, while "No"
// is kept. The literal after "\x1b" is split because E is a hex digit and would otherwise join the
// escape. Strings with a zero byte are built with an explicit length, since a plain literal would
// be cut at the zero: "ab", zero, "Hc" keeps "ab".
INSTANTIATE_TEST_SUITE_P(
    Keys, AskOperator,
    ::testing::Values(
        DialogueCase{"EnterKeepsUnformatted", "\r\r", true, Answer::go_on, true, ""},
        DialogueCase{"FMakesItFormatted", "F\r", true, Answer::go_on, false, ""},
        DialogueCase{"UMakesItUnformatted", "u\r", false, Answer::go_on, true, ""},
        DialogueCase{"YKeepsTheChoice", "y\r", false, Answer::go_on, false, ""},
        DialogueCase{"NStops", "n", false, Answer::stop, false, ""},
        DialogueCase{"ReplyIsSentAsItStands", "yAB\r", false, Answer::go_on, false, "AB"},
        DialogueCase{"LoneNSendsNothing", "yN\r", false, Answer::go_on, false, ""},
        DialogueCase{"LoneLowerNSendsNothing", "yn\r", false, Answer::go_on, false, ""},
        DialogueCase{"NoIsSent", "yNo\r", false, Answer::go_on, false, "No"},
        DialogueCase{"EscapeAndBackspaceAreStored",
                     "y\x1b"
                     "E\b\r",
                     false, Answer::go_on, false,
                     "\x1b"
                     "E\b"},
        DialogueCase{"ZeroByteEndsTheText", std::string("yab\0H", 5) + "c\r", false, Answer::go_on,
                     false, "ab"},
        DialogueCase{"EndOfInputIsEnter", "yXY", false, Answer::go_on, false, "XY"},
        // From a pipe a zero is a key of its own, as any other byte.
        DialogueCase{"ZeroAnswersTheQuestion", std::string("\0", 1) + "AB\r", true, Answer::go_on,
                     true, "AB"},
        DialogueCase{"NoKeysAtAll", "", true, Answer::go_on, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply of 300 bytes is cut to its first 255 and the dialogue still comes to an end.
TEST(AskOperator, KeepsAtMost255BytesOfTheReply) {
  Settings settings;
  testing::FakeKeyboard keys("y" + std::string(300, 'k') + "\r");
  std::ostringstream err;
  Dialogue dialogue{settings, keys, err};
  bool unformatted = false;
  ask_operator(dialogue, unformatted);
  EXPECT_EQ(std::string(255, 'k'), dialogue.init_string);
}

TEST(AskOperator, SkipsTheDialogueWithC) {
  Settings settings;
  settings.skip_dialogue = true;
  // The first key would stop the job if it were read, so go_on together with an empty echo record
  // shows the keyboard was left alone.
  testing::FakeKeyboard keys("nAB\r");
  std::ostringstream err;
  Dialogue dialogue{settings, keys, err};
  bool unformatted = true;
  EXPECT_EQ(Answer::go_on, ask_operator(dialogue, unformatted));
  EXPECT_TRUE(unformatted);
  EXPECT_TRUE(keys.echoes.empty());
  // Joining the two strings checks both at once: no question was shown and there is nothing to
  // send.
  EXPECT_EQ("", err.str() + dialogue.init_string);
}

TEST(SendInitString, IsHandedOnAndAFailureSaid) {
  std::ostringstream err;
  StringSink destination;
  send_init_string(destination, "AB", err);
  EXPECT_EQ("AB", destination.text());
  // The stream must still be empty here, because it is used again below; the whole-text comparison
  // at the end then shows that the message came from the failing destination alone.
  EXPECT_EQ("", err.str());
  StringSink broken;
  broken.break_after(0);
  send_init_string(broken, "AB", err);
  EXPECT_EQ("***** error sending string for printer\n", err.str());
}

}  // namespace
}  // namespace flipwise
