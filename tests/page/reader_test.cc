#include "page/reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "memory_streams.h"
#include "page/normaliser.h"

namespace flipwise {
namespace {

// A page as "lead:line|line", line feeds left out and form feeds shown as ^L.
std::string describe(const Reader& reader) {
  std::string text = std::to_string(reader.state.last_lead) + ":";
  for (int i = 0; i < reader.state.last_lines; ++i) {
    if (i > 0) text += '|';
    for (char c : reader.page.line(i)) {
      if (c == '\f')
        text += "^L";
      else if (c != '\n')
        text += c;
    }
  }
  return text;
}

std::string describe(const FileStatistics& f) {
  char text[160];
  auto n = [](int64_t figure) { return static_cast<long long>(figure); };
  std::snprintf(text, sizeof text,
                "ff=%lld len=%lld over=%lld lead=%lld/%lld trail=%lld/%lld lines=%lld/%lldx%lld",
                n(f.ff_count), n(f.max_line_len), n(f.over_width), n(f.min_lead), n(f.max_lead),
                n(f.min_trail), n(f.max_trail), n(f.min_lines), n(f.max_lines),
                n(f.max_lines_count));
  return text;
}

struct Result {
  std::vector<std::string> pages;
  std::string stats;
};

Result read_all(const std::string& input, int limit, Settings settings = {}) {
  StringSource source(input);
  LineSource lines(source);
  Reader reader;
  Result result;
  bool more = true;
  while (more) {
    more = read_page(reader, lines, settings, limit);
    result.pages.push_back(describe(reader));
  }
  result.stats = describe(reader.stats);
  return result;
}

// "1\n2\n...": the numbered lines from..to.
std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
  return text;
}
// The same lines as a page description.
std::string numbered_page(int lead, int from, int to) {
  std::string text = std::to_string(lead) + ":";
  for (int i = from; i <= to; ++i) {
    if (i > from) text += '|';
    text += std::to_string(i);
  }
  return text;
}

struct ReadCase {
  const char* name;
  std::string input;
  int limit;
  std::vector<std::string> pages;
  std::string stats;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadPage : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPage, GivesThePagesAndTheStatistics) {
  Result result = read_all(GetParam().input, GetParam().limit);
  EXPECT_EQ(GetParam().pages, result.pages);
  EXPECT_EQ(GetParam().stats, result.stats);
}

const std::string long600(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Pagination, ReadPage,
    ::testing::Values(ReadCase{"LimitCutsLongRuns",
                               numbered(1, 130),
                               66,
                               {numbered_page(0, 1, 66), numbered_page(0, 67, 130)},
                               "ff=0 len=3 over=0 lead=0/0 trail=0/0 lines=64/66x1"},
                      ReadCase{"FormFeedInsideALine",
                               "a\nb\fc\nd\n",
                               66,
                               {"0:a|b", "0:c|d"},
                               "ff=1 len=1 over=0 lead=0/0 trail=0/0 lines=2/2x2"},
                      ReadCase{"TwoFormFeedsMakeAnEmptyPage",
                               "a\n\f\fb\n",
                               66,
                               {"0:a", "0:", "0:b"},
                               "ff=2 len=1 over=0 lead=0/0 trail=0/0 lines=0/1x2"},
                      ReadCase{"TopBlanksCountedBottomBlanksDropped",
                               "\n\n\nx\n\n\n\f\ny\n",
                               66,
                               {"3:x", "0:y"},
                               "ff=1 len=1 over=0 lead=0/3 trail=0/2 lines=1/1x2"},
                      ReadCase{"FormFeedAfterAFullPageEndsTheNext",
                               numbered(1, 6) + "\fz\n",
                               5,
                               {numbered_page(0, 1, 5), "0:6", "0:z"},
                               "ff=1 len=1 over=0 lead=0/0 trail=0/0 lines=1/5x1"},
                      ReadCase{"FormFeedRightAfterAFullPageIsDropped",
                               numbered(1, 5) + "\fz\n",
                               5,
                               {numbered_page(0, 1, 5), "0:z"},
                               "ff=1 len=1 over=0 lead=0/0 trail=0/0 lines=1/5x1"},
                      ReadCase{"SecondFormFeedAfterAFullPageStaysInTheLine",
                               "a\n\f\fq\n",
                               1,
                               {"0:a", "0:^Lq", "0:"},
                               "ff=1 len=2 over=0 lead=0/0 trail=0/0 lines=0/1x2"},
                      ReadCase{"FormFeedAtTheEndOfALineBecomesABlank",
                               "text\f\n",
                               66,
                               {"0:text ", "0:"},
                               "ff=1 len=5 over=0 lead=0/0 trail=0/0 lines=0/1x1"},
                      ReadCase{"LeadingFormFeedMakesAnEmptyFirstPage",
                               "\f\nx\n",
                               66,
                               {"0:", "0:x"},
                               "ff=1 len=1 over=0 lead=0/0 trail=0/0 lines=0/1x1"},
                      ReadCase{"BlankOnlyPageKeepsItsLead",
                               "a\f\n\n\n\fb\n",
                               66,
                               {"0:a ", "2:", "0:b"},
                               "ff=2 len=2 over=0 lead=0/0 trail=0/0 lines=0/1x2"},
                      ReadCase{"CarriedTextKeepsItsTabColumn",
                               "ab\fc\td\n",
                               66,
                               {"0:ab", "0:c    d"},
                               "ff=1 len=6 over=0 lead=0/0 trail=0/0 lines=1/1x2"},
                      // The blanks a tab leaves at the end of the carried
                      // text go, and a rest of blanks alone is one space.
                      ReadCase{"CarriedTextLosesTheBlanksOfItsLastTab",
                               "ab\fcd \t\n",
                               66,
                               {"0:ab", "0:cd"},
                               "ff=1 len=2 over=0 lead=0/0 trail=0/0 lines=1/1x2"},
                      ReadCase{"CarriedTabsAloneAreOneBlank",
                               "x\f\t\t\n",
                               66,
                               {"0:x", "1:"},
                               "ff=1 len=1 over=0 lead=0/0 trail=0/0 lines=0/1x1"},
                      ReadCase{"BlanksBeforeTheFormFeedStay",
                               "text  \fmore  \n",
                               66,
                               {"0:text  ", "0:more"},
                               "ff=1 len=6 over=0 lead=0/0 trail=0/0 lines=1/1x2"},
                      ReadCase{"EmptyInputIsOneEmptyPage",
                               "",
                               66,
                               {"0:"},
                               "ff=0 len=0 over=0 lead=256/0 trail=0/0 lines=0/0x1"},
                      ReadCase{"OnlyFormFeeds",
                               "\f\f\f",
                               66,
                               {"0:", "0:", "0:", "0:"},
                               "ff=3 len=0 over=0 lead=256/0 trail=0/0 lines=0/0x4"},
                      ReadCase{"WidthCountsLongLines",
                               std::string(81, 'w') + "\n" + std::string(80, 'w') + "\n",
                               66,
                               {"0:" + std::string(81, 'w') + "|" + std::string(80, 'w')},
                               "ff=0 len=81 over=1 lead=0/0 trail=0/0 lines=2/2x1"},
                      // Nothing of a line without a line feed is lost.
                      ReadCase{"LongLineArrivesInPiecesWithNothingLost",
                               long600,
                               66,
                               {"0:" + std::string(255, 'x') + "|" + std::string(255, 'x') + "|" +
                                std::string(90, 'x')},
                               "ff=0 len=255 over=3 lead=0/0 trail=0/0 lines=3/3x1"},
                      ReadCase{"LineOfExactly255HasNoBlankAfterIt",
                               std::string(255, 'y') + "\nz\n",
                               66,
                               {"0:" + std::string(255, 'y') + "|z"},
                               "ff=0 len=255 over=1 lead=0/0 trail=0/0 lines=2/2x1"},
                      ReadCase{"NulBytesAreKept",
                               std::string("a\0b\n", 4),
                               66,
                               {std::string("0:a\0b", 5)},
                               "ff=0 len=3 over=0 lead=0/0 trail=0/0 lines=1/1x1"},
                      ReadCase{"PagesLongerThanAHundredLines",
                               numbered(1, 250),
                               200,
                               {numbered_page(0, 1, 200), numbered_page(0, 201, 250)},
                               "ff=0 len=3 over=0 lead=0/0 trail=0/0 lines=50/200x1"},
                      ReadCase{"MinimumsOfLongPagesAreTheirs",
                               numbered(1, 300),
                               400,
                               {numbered_page(0, 1, 300)},
                               "ff=0 len=3 over=0 lead=0/0 trail=0/0 lines=300/300x1"},
                      ReadCase{"ZeroLimitGivesALineAPage",
                               "a\n\nb\n",
                               0,
                               {"0:a", "1:", "0:b", "0:"},
                               "ff=0 len=1 over=0 lead=0/0 trail=0/0 lines=0/1x2"},
                      ReadCase{"NegativeLimitGivesALineAPage",
                               "a\nb\n",
                               -5,
                               {"0:a", "0:b", "0:"},
                               "ff=0 len=1 over=0 lead=0/0 trail=0/0 lines=0/1x2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPage, NegativeWidthIsNeverExceeded) {
  Settings settings;
  settings.page_width = -1;
  EXPECT_EQ("ff=0 len=3 over=0 lead=0/0 trail=0/0 lines=1/1x1",
            read_all("abc\n", 66, settings).stats);
}

TEST(ReadPage, EachPassStartsFresh) {
  // The last page filled the limit exactly, so limit_break is left set; a
  // new pass must still honour the file's leading form feed.
  const std::string input = "\fa\nb\n";
  Settings settings;
  StringSource source(input);
  LineSource lines(source);
  Reader reader;
  while (read_page(reader, lines, settings, 2)) {
  }
  ASSERT_TRUE(lines.rewind());
  start_pass(reader.state);
  read_page(reader, lines, settings, 2);
  EXPECT_EQ("0:", describe(reader));
}

// The bytes that are neither blanks nor line ends nor form feeds, in order.
std::string text_bytes(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f') kept += c;
  return kept;
}

// What the normaliser makes of the input's pieces, before any page is cut.
std::string normalised_input(const std::string& input, int16_t tab_stop) {
  StringSource source(input);
  LineSource lines(source);
  std::string line, scratch, all;
  while (lines.next_line(line)) {
    normalise_line(line, tab_stop, scratch);
    all += line;
  }
  return all;
}

class Generated : public ::testing::TestWithParam<bool> {};

// Bytes, or characters counted (UTF-8 text with characters of two to four
// bytes, which pieces of 255 bytes cut).
TEST_P(Generated, LoseAndRepeatNothing) {
  std::mt19937 random(20261222);
  const std::vector<std::string> alphabet = {"a",
                                             "b",
                                             " ",
                                             " ",
                                             "\t",
                                             "\n",
                                             "\n",
                                             "\n",
                                             "\f",
                                             "\0",
                                             "c",
                                             "d",
                                             "e",
                                             "f",
                                             "\xc3\xa9",
                                             "\xe4\xb8\xad",
                                             "\xf0\x9f\x98\x80"};
  const std::size_t letters = GetParam() ? alphabet.size() : 14;
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    int length = static_cast<int>(random() % (round % 50 == 0 ? 200000 : 700));
    for (int i = 0; i < length; ++i) input += alphabet[random() % letters];
    Settings settings;
    settings.count_characters = GetParam();
    settings.tab_stop = static_cast<int16_t>(static_cast<int>(random() % 11) - 5);
    if (settings.tab_stop == 0) settings.tab_stop = 8;
    const int limit = static_cast<int>(random() % 12) - 1;

    StringSource source(input), again(input);
    LineSource lines(source), counted(again);
    Reader reader, statistics_only;
    statistics_only.keep_lines = false;
    std::string printed;
    bool more = true;
    while (more) {
      more = read_page(reader, lines, settings, limit);
      ASSERT_EQ(more, read_page(statistics_only, counted, settings, limit));
      ASSERT_LE(reader.state.last_lines + reader.state.last_lead, std::max(limit, 1));
      ASSERT_EQ(reader.state.last_lines, statistics_only.state.last_lines);
      for (int i = 0; i < reader.state.last_lines; ++i) printed += reader.page.line(i);
    }
    ASSERT_EQ(text_bytes(normalised_input(input, settings.tab_stop)), text_bytes(printed))
        << "round " << round << " limit " << limit;
    // Counting lines where they lie gives the same figures as storing them.
    ASSERT_TRUE(reader.stats == statistics_only.stats) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Generated, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Characters" : "Bytes"; });

// With characters counted, tab stops and lengths are in columns: a wide
// character takes two, a combining mark none, and a piece that ends inside
// a character gives it whole to the next.
TEST(ReadPage, CountsCharactersWhenAskedTo) {
  Settings settings;
  settings.count_characters = true;
  const std::string e = "\xc3\xa9", zhong = "\xe4\xb8\xad", acute = "\xcc\x81";
  Result accents = read_all("caf" + e + "\tx\n", 66, settings);
  EXPECT_EQ(std::vector<std::string>{"0:caf" + e + "    x"}, accents.pages);
  EXPECT_EQ("ff=0 len=9 over=0 lead=0/0 trail=0/0 lines=1/1x1", accents.stats);
  Result wide = read_all(zhong + zhong + "\tz\n" + "e" + acute + "\ty\n", 66, settings);
  EXPECT_EQ(std::vector<std::string>{"0:" + zhong + zhong + "    z|e" + acute + "       y"},
            wide.pages);
  EXPECT_EQ("ff=0 len=9 over=0 lead=0/0 trail=0/0 lines=2/2x1", wide.stats);
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += e;
  Result cut = read_all(accented + "\n", 66, settings);
  std::string first, second;
  for (int i = 0; i < 127; ++i) first += e;
  for (int i = 0; i < 23; ++i) second += e;
  EXPECT_EQ(std::vector<std::string>{"0:" + first + "|" + second}, cut.pages);
  EXPECT_EQ("ff=0 len=127 over=1 lead=0/0 trail=0/0 lines=2/2x1", cut.stats);
}

// A run of the same blank line is taken whole. " \t" normalises as "\t"
// does, so alternating the two spellings breaks every run without changing
// a page: both inputs must read alike, whatever the limit and the text and
// runs around them.
TEST(ReadPage, TakesRunsOfTheSameBlankLineAsItsLines) {
  std::mt19937 random(58);
  for (int round = 0; round < 300; ++round) {
    std::string runs, broken;
    for (int part = 0; part < 12; ++part) {
      const int count = static_cast<int>(random() % 90);
      const int kind = static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) {
        runs += kind == 0 ? "text\n" : kind == 1 ? "\n" : "\t\n";
        broken += kind == 0 ? "text\n" : kind == 1 ? "\n" : i % 2 ? " \t\n" : "\t\n";
      }
    }
    Settings settings;
    settings.page_width = static_cast<int16_t>(random() % 2 ? 80 : 4);  // over the width, or not
    const int limit = 1 + static_cast<int>(random() % 70);
    const Result whole = read_all(runs, limit, settings),
                 one_by_one = read_all(broken, limit, settings);
    ASSERT_EQ(one_by_one.pages, whole.pages) << "round " << round << " limit " << limit;
    ASSERT_EQ(one_by_one.stats, whole.stats) << "round " << round << " limit " << limit;
  }
}

// Hands its text over `most` bytes a read (a byte at a time: no line is
// ever whole in the buffer, so each is taken alone).
class ByteAtATime : public ByteSource {
 public:
  explicit ByteAtATime(std::string text, std::size_t most = 1)
      : text_(std::move(text)), most_(most) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, most_, text_.size() - at_});
    text_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string text_;
  std::size_t most_;
  std::size_t at_ = 0;
};

Result read_all_from(ByteSource& source, int limit, const Settings& settings, bool keep_lines,
                     bool drop_returns = false) {
  LineSource lines(source, drop_returns);
  Reader reader;
  reader.keep_lines = keep_lines;
  Result result;
  for (bool more = true; more;) {
    more = read_page(reader, lines, settings, limit);
    // Without kept lines a page is only its shape.
    result.pages.push_back(keep_lines ? describe(reader)
                                      : std::to_string(reader.state.last_lead) + ":" +
                                            std::to_string(reader.state.last_lines));
  }
  result.stats = describe(reader.stats) + " read=" + std::to_string(reader.stats.lines) + "/" +
                 std::to_string(reader.stats.bytes);
  return result;
}

// Reads `input` whole and a byte at a time, storing lines and not: the
// same pages and figures each way.
void expect_read_alike(const std::string& input, int limit, const Settings& settings) {
  for (bool keep_lines : {true, false}) {
    StringSource whole(input);
    ByteAtATime alone(input);
    const Result runs = read_all_from(whole, limit, settings, keep_lines);
    const Result one_by_one = read_all_from(alone, limit, settings, keep_lines);
    ASSERT_EQ(one_by_one.pages, runs.pages) << "limit " << limit << " keep_lines " << keep_lines;
    ASSERT_EQ(one_by_one.stats, runs.stats) << "limit " << limit << " keep_lines " << keep_lines;
  }
}

// Lines of only spaces are taken a run at a time where they lie whole in
// the buffer; taken one by one they must read the same, the longest line,
// the count over the width and the page breaks included.
TEST(ReadPage, TakesRunsOfLinesOfSpacesAsItsLines) {
  std::mt19937 random(66);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    for (int line = 0; line < 150; ++line) {
      // One round in four has no text and no line longer than a piece, so
      // that blank lines taken in runs make the longest.
      int kind = static_cast<int>(random() % 10);
      if (round % 4 == 0 && kind < 3) kind = 3;
      input += kind == 0   ? "text"
               : kind == 1 ? "\f"
               : kind == 2 ? std::string(250 + random() % 20, ' ')  // around a piece
                           : std::string(random() % 4, ' ');
      input += '\n';
    }
    Settings settings;
    settings.page_width = static_cast<int16_t>(static_cast<int>(random() % 3) - 1);
    const int limit = static_cast<int>(random() % 40) - 1;
    ASSERT_NO_FATAL_FAILURE(expect_read_alike(input, limit, settings)) << "round " << round;
  }
}

// Plain lines (no tab but leading ones, no form feed, no blank at the end)
// are taken a run at a time where they lie whole in the buffer; taken one
// by one they must read the same. The lines stop a run in every way: of
// lengths about the 64-byte steps and a piece, with tabs inside, blanks at
// the end, empty, blank or holding a form feed.
TEST(ReadPage, TakesRunsOfPlainLinesAsItsLines) {
  std::mt19937 random(71);
  const std::size_t lengths[] = {1, 2, 62, 63, 64, 65, 127, 128, 191, 192, 254, 255, 256, 300};
  for (int round = 0; round < 300; ++round) {
    std::string input;
    for (int line = 0; line < 200; ++line) {
      const std::size_t length =
          random() % 4 == 0 ? lengths[random() % std::size(lengths)] : 1 + random() % 90;
      std::string text(length, 'x');
      for (std::size_t i = 0; i < length; i += 1 + random() % 7) text[i] = 'a' + i % 26;
      // What stops a run, after leading tabs or not.
      const int kind = static_cast<int>(random() % 12);
      if (kind == 1) text.insert(random() % text.size(), "\t");
      if (kind == 2) text += ' ';
      if (kind == 3) text.insert(random() % text.size(), "\f");
      if (kind == 4) text = std::string(random() % 3, random() % 2 ? ' ' : '\t');
      if (random() % 4 == 0) text.insert(0, std::string(1 + random() % 70, '\t'));
      input += text + '\n';
    }
    Settings settings;
    settings.page_width = static_cast<int16_t>(random() % 2 ? 80 : 30 + random() % 200);
    settings.tab_stop = static_cast<int16_t>(1 + random() % 9);
    const int limit = static_cast<int>(random() % 70) - 1;
    ASSERT_NO_FATAL_FAILURE(expect_read_alike(input, limit, settings)) << "round " << round;
  }
}

// Text with carriage returns: CR LF lines, returns in runs and alone, in
// UTF-8 characters, at the 64-byte steps and about a piece, on blank,
// repeated and plain lines.
std::string text_with_returns(std::mt19937& random) {
  const std::size_t lengths[] = {0, 1, 62, 63, 64, 65, 127, 128, 253, 254, 255, 256, 257, 300};
  const auto returns = [&random] { return std::string(1 + random() % 3, '\r'); };
  std::string input, last;
  for (int line = 0; line < 160; ++line) {
    std::string text;
    const int kind = static_cast<int>(random() % 10);
    if (kind == 0) {
      text = last;  // a copy of the line before
    } else if (kind == 1) {
      text = std::string(random() % 4, random() % 2 ? ' ' : '\t');
    } else {
      const std::size_t length =
          random() % 3 == 0 ? lengths[random() % std::size(lengths)] : random() % 90;
      for (std::size_t i = 0; i < length; ++i) {
        const int pick = static_cast<int>(random() % 40);
        text += pick == 0   ? "\t"
                : pick == 1 ? "\f"
                : pick == 2 ? "\xc3\xa9"
                : pick == 3 ? " "
                            : "x";
      }
    }
    last = text;
    // Returns inside the line, even inside a character, now and then.
    if (!text.empty() && random() % 8 == 0) text.insert(random() % text.size(), returns());
    const int end = static_cast<int>(random() % 10);
    input += text + (end < 6 ? "\r\n" : end < 8 ? "\n" : returns() + "\n");
  }
  if (random() % 2) input += returns();
  return input;
}

// Where the line source drops the returns, the text reads as it does
// without them, whatever the blocks it comes in.
TEST(ReadPage, DropsReturnsAsIfTheTextHadNone) {
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    const std::string input = text_with_returns(random);
    std::string without;
    for (const char c : input)
      if (c != '\r') without.push_back(c);
    Settings settings;
    settings.page_width = static_cast<int16_t>(random() % 2 ? 80 : 30 + random() % 200);
    settings.count_characters = round % 3 == 0;
    const int limit = static_cast<int>(random() % 70) - 1;
    for (const bool keep_lines : {true, false}) {
      StringSource plain(without);
      const Result expected = read_all_from(plain, limit, settings, keep_lines);
      for (const std::size_t most : {std::size_t{1}, std::size_t{5}, std::size_t{64 * 1024}}) {
        ByteAtATime source(input, most);
        const Result dropped = read_all_from(source, limit, settings, keep_lines, true);
        ASSERT_EQ(expected.pages, dropped.pages) << "round " << round << " reads of " << most;
        ASSERT_EQ(expected.stats, dropped.stats) << "round " << round << " reads of " << most;
      }
    }
  }
}

}  // namespace
}  // namespace flipwise
