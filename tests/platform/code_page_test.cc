/*
 * Checks that UTF-8 text becomes the right code page bytes when it arrives in pieces, and that a
 * watcher can tell UTF-8 text from other bytes while passing them on. Test bytes sit in a memory
 * source that limits the size of each read; a converting source or a watcher wraps it, and
 * read_all drains the wrapper. Counts and verdicts belong to the converter and the watcher, and
 * are compared only after the drain, since the last bytes can still change them.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "memory_streams.h"
#include "page/utf8.h"

namespace flipwise {
namespace {

using testing::same_bytes;

struct ConversionCase {
  const char* name;
  const char* code_page;
  std::string utf8;
  std::string converted;  // the bytes of the code page, from its chart
  // How many ? the converter has to put in: one for each valid character the page lacks, one for
  // each malformed byte. The three box characters give 3 in latin1, and a euro cut to two bytes
  // gives 2.
  std::size_t unconvertible;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the
// struct; a failure then shows the case's name instead of a dump of its raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

// Hands out its text a few bytes at a time, so that characters are cut by
// the ends of reads wherever they can be.
class TrickleSource : public StringSource {
 public:
  // The step has to be at least 1: a read of no bytes means the end to read_all.
  TrickleSource(std::string text, std::size_t step) : StringSource(std::move(text)), step_(step) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    // The smaller of the two wins, so a large step never overruns the caller's buffer: step 65536
    // into 5 bytes asks for 5.
    return StringSource::read(buffer, std::min(capacity, step_));
  }

 private:
  std::size_t step_;
};

std::string read_all(ByteSource& source, std::size_t block) {
  std::string all;
  std::vector<char> buffer(block);
  // A return of 0 ends the loop, so the block must not be empty. Only the bytes just read are
  // appended, because the buffer still holds older ones behind them.
  while (std::size_t got = source.read(buffer.data(), buffer.size()))
    all.append(buffer.data(), got);
  return all;
}

class Convert : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Convert, GivesTheCodePagesBytesWhateverTheReads) {
  const ConversionCase& c = GetParam();
  // With at most 2 bytes a read, "caf" and é arrive as "ca", "f\xc3", "\xa9", which cuts the é;
  // steps of 1 cut every longer character, and 65536 leaves these short texts whole.
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
    // Small blocks make a converted form span several calls: " 1/2 " needs five reads of 1 byte.
    for (std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{64 * 1024}}) {
      // A new converter for each pairing, so that no count is carried over from the run before.
      Opened<CodePageConverter> converter = CodePageConverter::open(c.code_page);
      // Stops here on failure, since the value is dereferenced below.
      ASSERT_TRUE(converter) << converter.cause;
      TrickleSource raw(c.utf8, step);
      CodePageSource source(raw, *converter.value);
      EXPECT_TRUE(same_bytes(c.converted, read_all(source, block)))
          << "reads of " << step << " into " << block;
      EXPECT_EQ(c.unconvertible, converter.value->unconvertible()) << "reads of " << step;
    }
  }
}

const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac";
const std::string box = "\xe2\x94\x80\xe2\x94\x82\xe2\x94\x8c";  // ─│┌

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation. Some literals are split after a hex escape because a following b would be read as
// another hex digit of it.
INSTANTIATE_TEST_SUITE_P(
    CodePages, Convert,
    ::testing::Values(ConversionCase{"AccentInCp437", "cp437", "caf" + e_acute, "caf\x82", 0},
                      ConversionCase{"AccentInCp850", "CP850", "caf" + e_acute, "caf\x82", 0},
                      ConversionCase{"AccentInCp852", "cp852", "caf" + e_acute, "caf\x82", 0},
                      ConversionCase{"AccentInCp858", "cp858", "caf" + e_acute, "caf\x82", 0},
                      ConversionCase{"AccentInCp1252", "cp1252", "caf" + e_acute, "caf\xe9", 0},
                      ConversionCase{"AccentInLatin1", "latin1", "caf" + e_acute, "caf\xe9", 0},
                      ConversionCase{"AccentInLatin9", "latin9", "caf" + e_acute, "caf\xe9", 0},
                      ConversionCase{"BoxInCp437", "cp437", box, "\xc4\xb3\xda", 0},
                      ConversionCase{"BoxInCp850", "cp850", box, "\xc4\xb3\xda", 0},
                      ConversionCase{"BoxInCp852", "cp852", box, "\xc4\xb3\xda", 0},
                      ConversionCase{"BoxInCp858", "cp858", box, "\xc4\xb3\xda", 0},
                      ConversionCase{"NoBoxInCp1252", "cp1252", box, "???", 3},
                      ConversionCase{"NoBoxInLatin1", "latin1", box, "???", 3},
                      ConversionCase{"NoBoxInLatin9", "latin9", box, "???", 3},
                      ConversionCase{"EuroInCp858", "cp858", euro, "\xd5", 0},
                      ConversionCase{"EuroInCp1252", "cp1252", euro, "\x80", 0},
                      ConversionCase{"EuroInLatin9", "latin9", euro, "\xa4", 0},
                      // One character in, one out: no EUR for the euro.
                      ConversionCase{"NoEuroInCp437", "cp437", "1" + euro + "2", "1?2", 1},
                      ConversionCase{"NoEuroInLatin1", "latin1", "1" + euro + "2", "1?2", 1},
                      ConversionCase{"AsciiTransliterates", "ascii",
                                     e_acute + "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x93 x",
                                     "e\"quoted\" - x", 0},
                      // Longer than its UTF-8: the form cannot take its place.
                      ConversionCase{"AsciiTransliterationsLongerThanTheCharacter", "ascii",
                                     "\xc2\xbd\xc2\xbd\xe2\x84\xa2.", " 1/2  1/2 (TM).", 0},
                      ConversionCase{"AsciiHasNoFormForKanji", "ascii", "\xe6\x97\xa5!", "?!", 1},
                      // Each byte that is not UTF-8 prints as one ?.
                      ConversionCase{"StrayBytes", "latin1",
                                     "a\xff\xfe"
                                     "b",
                                     "a??b", 2},
                      ConversionCase{"CutOffAtTheEnd", "latin1", "a\xe2\x82", "a??", 2},
                      ConversionCase{"CutOffInTheMiddle", "latin1",
                                     "a\xe2\x82"
                                     "b",
                                     "a??b", 2},
                      ConversionCase{"Overlong", "latin1", "\xc0\xaf", "??", 2},
                      ConversionCase{"Surrogate", "latin1", "\xed\xa0\x80", "???", 3},
                      ConversionCase{"ControlsPassAsTheyAre", "cp437", "\t\f\n\x01\x1b\x7f",
                                     "\t\f\n\x01\x1b\x7f", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Long texts of every kind of character, cut by reads anywhere, convert as
// the whole text does at once; the forms that grow (½ to " 1/2 ") come
// where the conversion in place has room for them and where it has none.
TEST(CodePage, StreamingGivesWhatTheWholeTextGives) {
  // No piece begins with a continuation byte, so a cut-off piece such as "\xe2\x82" stays
  // malformed whatever is drawn after it.
  const std::vector<std::string> pieces = {"a",
                                           "word ",
                                           "\n",
                                           e_acute,
                                           euro,
                                           "\xc2\xbd",
                                           "\xe6\x97\xa5",
                                           "\xff",
                                           "\xe2\x82",
                                           "\xe2\x80\xa6",  // an ellipsis: "..." in ascii
                                           "\xe0\x80\xaf",  // '/' written too long
                                           "\xed\xa0\x80",  // a surrogate
                                           "\xe2\x82x",
                                           "\xf0\x9f\x98\x80",
                                           std::string(40, 'x')};
  // The fixed seed gives the same texts on each run, while the generator runs on through the loops
  // so that each page and text draws new pieces.
  std::mt19937 random(7);
  for (const char* page : {"ascii", "cp437", "latin9"}) {
    for (int text = 0; text < 6; ++text) {
      // At 150,000 bytes or more, even reads of 65536 need at least three to get through the text.
      std::string utf8;
      while (utf8.size() < 150 * 1000) utf8 += pieces[random() % pieces.size()];
      Opened<CodePageConverter> whole = CodePageConverter::open(page);
      std::string expected;
      // The expected bytes come from the converter itself, so this test shows only that cutting
      // changes nothing; whether the bytes are right is for the Convert cases to say.
      whole.value->convert(utf8, true, expected);
      for (std::size_t step : {std::size_t{7}, std::size_t{65536}}) {
        Opened<CodePageConverter> converter = CodePageConverter::open(page);
        TrickleSource raw(utf8, step);
        CodePageSource source(raw, *converter.value);
        EXPECT_TRUE(same_bytes(expected, read_all(source, 64 * 1024)))
            << page << ", text " << text << ", reads of " << step;
        EXPECT_EQ(whole.value->unconvertible(), converter.value->unconvertible());
      }
    }
  }
}

TEST(CodePage, KnowsItsNamesInAnyCase) {
  for (const char* name : {"cp437", "CP850", "Latin1", "LATIN9", "ascii", "cp1252"})
    EXPECT_TRUE(known_code_page(name)) << name;
  // A name has to match in full: "cp437x" is refused although it begins with a known one.
  for (const char* name : {"", "utf8", "cp437x", "iso-8859-1"})
    EXPECT_FALSE(known_code_page(name)) << name;
  EXPECT_FALSE(CodePageConverter::open("ebcdic"));
}

struct HintCase {
  const char* name;
  std::string bytes;
  // True takes both a character beyond ASCII and no malformed byte: plain ASCII is false, and so
  // is a single \xff between two good characters.
  bool utf8_text;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class Utf8Text : public ::testing::TestWithParam<HintCase> {};

TEST_P(Utf8Text, IsToldApart) {
  for (std::size_t step : {std::size_t{1}, std::size_t{65536}}) {
    TrickleSource raw(GetParam().bytes, step);
    Utf8Watcher watcher(raw);
    EXPECT_EQ(GetParam().bytes, read_all(watcher, 4096));  // passed on as it is
    // Asked after the drain, because a character cut off by the end of the text shows only there.
    EXPECT_EQ(GetParam().utf8_text, watcher.utf8_text()) << "reads of " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Text,
    ::testing::Values(HintCase{"Ascii", "plain text\n", false},
                      HintCase{"Latin1Bytes", "caf\xe9\n", false},
                      HintCase{"Utf8", "caf" + e_acute + "\n" + euro, true},
                      HintCase{"Utf8WithOneBrokenByte", e_acute + "\xff" + e_acute, false},
                      HintCase{"Utf8CutAtTheEnd", e_acute + "\xe2\x82", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that hands its returns on when asked, as a text file does.
class ReturnsLeft : public TrickleSource {
 public:
  using TrickleSource::TrickleSource;
  bool leave_returns() override { return true; }
};

// Where the returns are left for the line source to drop, they are not
// part of the text the watcher looks at, even inside a character; where
// they are not, a return still breaks one.
TEST_P(Utf8Text, IsToldApartWithReturnsInside) {
  std::string with_returns;
  // Puts a return before each byte, and two before an a, so é becomes "\r\xc3\r\xa9" with a return
  // inside the character.
  for (const char c : GetParam().bytes) with_returns += std::string(c == 'a' ? "\r\r" : "\r") + c;
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{65536}}) {
    ReturnsLeft raw(with_returns, step);
    Utf8Watcher watcher(raw);
    // Asked before the first read; the watcher's answer follows its source, true here and false
    // over a plain TrickleSource.
    ASSERT_TRUE(watcher.leave_returns());
    // The returns count for nothing in the verdict but still have to come out with the other
    // bytes.
    EXPECT_EQ(with_returns, read_all(watcher, 4096));
    EXPECT_EQ(GetParam().utf8_text, watcher.utf8_text()) << "reads of " << step;
  }
}

TEST(Utf8Text, AReturnBreaksACharacterWhereItIsNotLeft) {
  // One large read delivers everything together, so only the return between \xc3 and \xa9 can
  // break the character.
  TrickleSource raw("caf\xc3\r\xa9\n", 65536);
  Utf8Watcher watcher(raw);
  EXPECT_FALSE(watcher.leave_returns());  // the source drops its own, or has none
  // The bytes are not needed; reading them is what lets the watcher see the text.
  read_all(watcher, 4096);
  EXPECT_FALSE(watcher.utf8_text());
}

}  // namespace
}  // namespace flipwise
