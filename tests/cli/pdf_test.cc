// The rendered pages, looked at as a reader looks at them: poppler's tools
// on the PDF the program writes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "page/utf8.h"
#include "pdf.h"
#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::PageText;
using testing::Program;

// The grid on A4 in the fixture's font: `rows` rows 12 points apart and
// type 12 / 1.15 points, or smaller where `columns` need it to fit the
// 559.3 points within the border; what is left over shared by the margins.
testing::GridPlace a4_grid(int columns, int rows = 66) {
  const double advance = testing::fixture_font_advance();
  const double size = std::min(12 / 1.15, 559.276 / (columns * advance)), column = size * advance;
  return {(595.276 - columns * column) / 2, (841.89 - rows * 12) / 2, column, 12};
}

class Pdf : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    const std::string missing = testing::poppler_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // The same job as PDF (into a file) and as the raw stream (on standard
  // output), with the paper set to A4 whatever the system's is.
  struct Both {
    testing::Ran pdf, raw;
    std::string path;
  };
  Both both(std::vector<std::string> options, const std::string& name) {
    std::vector<std::string> pdf = {"-c", "-mpdf", "-sfout.pdf"}, raw = {"-c", "-ss"};
    pdf.insert(pdf.end(), options.begin(), options.end());
    raw.insert(raw.end(), options.begin(), options.end());
    pdf.push_back(name);
    raw.push_back(name);
    return {flipwise(pdf, "", {"PAPERSIZE=a4"}), flipwise(raw, "", {"PAPERSIZE=a4"}),
            dir.file("out.pdf")};
  }
};

// The stream's bytes in a code page, as the characters a reader sees.
std::string from_code_page(const std::string& bytes, const char* code_page) {
  iconv_t convert = iconv_open("UTF-8", code_page);
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  char* to = out.data();
  std::size_t in_left = bytes.size(), out_left = out.size();
  iconv(convert, &in, &in_left, &to, &out_left);
  iconv_close(convert);
  out.resize(out.size() - out_left);
  return out;
}

struct PageCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  const char* code_page = nullptr;  // the raw stream's bytes are in it
  int columns = 75;                 // across the grid: more for long lines
  int rows = 66;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PdfPages : public Pdf, public ::testing::WithParamInterface<PageCase> {};

// Each page shows the rows and columns the raw stream carries, margins,
// info lines and blank backs included, one page for each sheet side.
TEST_P(PdfPages, ShowTheRowsAndColumnsOfTheStream) {
  const PageCase& c = GetParam();
  dir.write("in.txt", c.text);
  std::vector<std::string> options = c.options;
  options.push_back("-w70");  // with the margin, 75 columns: they fit A4 at 10 an inch
  const Both ran = both(options, "in.txt");
  ASSERT_EQ(0, ran.pdf.status) << ran.pdf.err;
  ASSERT_EQ(0, ran.raw.status) << ran.raw.err;
  const std::string raw = c.code_page ? from_code_page(ran.raw.out, c.code_page) : ran.raw.out;
  const std::vector<PageText> expected = testing::stream_sheets(raw);
  const testing::PdfInfo info = testing::pdf_info(ran.path);
  EXPECT_EQ(static_cast<int>(expected.size()), info.pages);
  EXPECT_NEAR(595.28, info.width, 0.01);
  EXPECT_NEAR(841.89, info.height, 0.01);
  EXPECT_TRUE(testing::pdf_fonts(ran.path).all_embedded);
  EXPECT_EQ(expected, testing::pdf_text_grid(ran.path, a4_grid(c.columns, c.rows)));
}

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PdfPages,
    ::testing::Values(PageCase{"ThreePages", "one\n\ftwo\n\fthree\n", {}},
                      PageCase{"Margins", "one\n\ftwo\n\fthree\n", {"-l9", "-r0"}, nullptr, 79},
                      PageCase{"InfoLineOnTop", "one\n\ftwo\n", {"-it", "-dpf", "-iDraft"}},
                      PageCase{"InfoLineAtTheBottom", "one\n\ftwo\n", {"-ibDraft", "-dip", "-o2"}},
                      PageCase{"FormLength", numbered(70), {"-f40", "-p30"}, nullptr, 75, 40},
                      PageCase{"FrontsOnly", "one\n\ftwo\n\fthree\n", {"-ef"}},
                      PageCase{"BacksReversedWithABlankBack", "one\n\ftwo\n\fthree\n", {"-er"}},
                      PageCase{"ARange", numbered(200), {"-a2-3"}},
                      PageCase{"CodePage",
                               "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 caf\xc3\xa9 \xe2\x82\xac"
                               "5\n",
                               {"-xcp858"},
                               "CP858"},
                      // The trigram is not in the fixed-pitch font: a fallback font has it.
                      PageCase{"Utf8Text", "caf\xc3\xa9 na\xc3\xafve\n\xe2\x98\xb0 menu\n", {}},
                      PageCase{"Tabs", "a\tb\tc\n\tindented\n", {"-t4"}},
                      // A mark with no base on its row is drawn where the row starts,
                      // not over the last character of the row before.
                      PageCase{"MarkStartsARow", "ab\n\xcc\x81x\n", {}},

                      // 120 columns and the margin: the font shrinks to fit them.
                      PageCase{"LongLines",
                               std::string(120, 'x') + "\n" + std::string(80, 'y') + "\n",
                               {},
                               nullptr,
                               125}),
    [](const auto& info) { return std::string(info.param.name); });

// The sheets as a reader sees them on paper: the text's left edge moves by
// the two margins between fronts and backs, a turned back has its text at
// the far end, and a blank back is blank.
TEST_F(Pdf, PagesAsPixels) {
  dir.write("three.txt", "one\n\ftwo\n\fthree\n");
  ASSERT_EQ(0, both({"-w70"}, "three.txt").pdf.status);
  // 72 dots an inch: a pixel a point. Pages 1 and 2 are fronts, 3 the back.
  const testing::Raster front = testing::pdf_raster(dir.file("out.pdf"), 1);
  const testing::Raster back = testing::pdf_raster(dir.file("out.pdf"), 3);
  ASSERT_GT(front.width, 500);
  const testing::GridPlace grid = a4_grid(75);
  EXPECT_NEAR(grid.left + 5 * grid.column, front.first_dark_column(), 1.5);
  EXPECT_NEAR(grid.left + 3 * grid.column, back.first_dark_column(), 1.5);
  EXPECT_LT(back.first_dark_row(), back.height / 10);

  ASSERT_EQ(0, both({"-w70", "-eu"}, "three.txt").pdf.status);
  const testing::Raster turned = testing::pdf_raster(dir.file("out.pdf"), 3);
  EXPECT_GT(turned.first_dark_row(), turned.height * 9 / 10);
  EXPECT_GT(turned.first_dark_column(), turned.width * 3 / 4);
  EXPECT_EQ(front.first_dark_row(), testing::pdf_raster(dir.file("out.pdf"), 1).first_dark_row());

  ASSERT_EQ(0, both({"-w70", "-er"}, "three.txt").pdf.status);
  EXPECT_EQ(-1, testing::pdf_raster(dir.file("out.pdf"), 3).first_dark_column());
  EXPECT_EQ(4, testing::pdf_info(dir.file("out.pdf")).pages);
}

TEST_F(Pdf, PaperSizes) {
  for (const auto& [option, paper, width, height] :
       {std::tuple{"-zletter", "a4", 612.0, 792.0}, std::tuple{"-zA5", "letter", 419.53, 595.28},
        std::tuple{"-z", "letter", 612.0, 792.0}, std::tuple{"-z", "legal", 612.0, 1008.0},
        // Landscape: the size turned, or the system's.
        std::tuple{"-za4l", "letter", 841.89, 595.28}, std::tuple{"-zl", "letter", 792.0, 612.0},
        // A size not known here: A4.
        std::tuple{"-z", "b5", 595.28, 841.89}}) {
    testing::Ran ran = flipwise({"-c", "-mpdf", option, "-sfout.pdf", "a.txt"}, "",
                                {std::string("PAPERSIZE=") + paper});
    ASSERT_EQ(0, ran.status) << ran.err;
    const testing::PdfInfo info = testing::pdf_info(dir.file("out.pdf"));
    EXPECT_NEAR(width, info.width, 0.01) << option << " " << paper;
    EXPECT_NEAR(height, info.height, 0.01) << option << " " << paper;
  }
}

// The report says the paper, the grid and the font, which on a desktop is
// the first fixed-pitch one fontconfig gives, past a proportional one; the
// document is dated with the run's time.
TEST_F(Pdf, ReportSaysThePaperGridAndFont) {
  const testing::Ran ran =
      flipwise({"-c", "-mpdf", "-sfout.pdf", "three.txt"}, "", {"PAPERSIZE=letter"});
  ASSERT_EQ(0, ran.status) << ran.err;
  const bool noto = testing::font_installed("Noto Sans Mono");
  EXPECT_NE(std::string::npos,
            ran.err.find("***** PDF pages on Letter: 66 rows of 90 columns, " +
                         std::string(noto ? "Noto Sans Mono" : "DejaVu Sans Mono") +
                         " at 10.0 points, lines 11.5 points apart\n"))
      << ran.err;
  EXPECT_TRUE(testing::pdf_info(dir.file("out.pdf")).created.ends_with(" UTC"))
      << testing::pdf_info(dir.file("out.pdf")).created;
}

// Type a reader finds ordinary on every paper, turned and not: rows 1.15
// times the type size apart or more, the font's own advance from column to
// column (no letter spacing), and the room left over shared by the margins.
// The report says what was chosen.
TEST_F(Pdf, TypeIsOrdinaryOnEveryPaper) {
  // A line of the page's 80 columns after the margin of 5, and the next.
  dir.write("full.txt", std::string(80, 'x') + "\n" + std::string(80, 'y') + "\n");
  const struct {
    const char* paper;
    double width, height;
    const char* said;  // type size, then line spacing, in points
  } cases[] = {
      {"-za4", 595.28, 841.89, "at 10.4 points, lines 12.0 points apart"},
      {"-za4l", 841.89, 595.28, "at 7.4 points, lines 8.5 points apart"},
      {"-zletter", 612, 792, "at 10.0 points, lines 11.5 points apart"},
      {"-zletterl", 792, 612, "at 7.6 points, lines 8.7 points apart"},
      {"-za5", 419.53, 595.28, "at 7.4 points, lines 8.5 points apart"},
      // 66 rows on the short side of A5: small type, but lines apart all the same.
      {"-za5l", 595.28, 419.53, "at 5.1 points, lines 5.8 points apart"},
  };
  for (const auto& c : cases) {
    const testing::Ran ran = flipwise({"-c", "-mpdf", c.paper, "-sfout.pdf", "full.txt"});
    ASSERT_EQ(0, ran.status) << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find(std::string(c.said) + "\n")) << c.paper << "\n"
                                                                           << ran.err;
    const std::vector<testing::Word> words = testing::pdf_words(dir.file("out.pdf"));
    ASSERT_EQ(2u, words.size()) << c.paper;
    const double column = (words[0].right - words[0].left) / 80;
    const double pitch = words[1].top - words[0].top;
    const double size = std::stod(std::strstr(c.said, "at ") + 3);
    EXPECT_NEAR(size * testing::fixture_font_advance(), column, 0.05 * column) << c.paper;
    EXPECT_GE(pitch, 1.15 * (size - 0.05)) << c.paper;  // the size said to a tenth
    const double left = words[0].left - 5 * column, right = c.width - words[0].right;
    EXPECT_NEAR(left, right, 0.5) << c.paper;
    EXPECT_GE(left, 18 - 0.5) << c.paper;
  }
}

// A character that no installed font has is drawn as a replacement mark in
// its columns (a wide one two), and counted; its text is kept, so that it
// is found and copied as it was typed.
TEST_F(Pdf, CharactersNoFontHasAreMarkedAndCounted) {
  // Two wide characters of the third ideographic plane, which no font has.
  dir.write("wide.txt", "\xf0\xb0\x80\x80\xf0\xb0\x80\x81 x\n");
  const testing::Ran ran =
      flipwise({"-c", "-mpdf", "-w70", "-sfout.pdf", "wide.txt"}, "", {"PAPERSIZE=a4"});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(
      ran.err.ends_with("***** characters no installed font has, drawn as a replacement mark: 2\n"))
      << ran.err;
  const auto pages = testing::pdf_text_grid(dir.file("out.pdf"), a4_grid(75));
  ASSERT_EQ(1u, pages.size());
  // Each mark fills its wide character's two columns: together they read as
  // one word, as the characters do.
  EXPECT_EQ(std::vector<std::string>{"     \xf0\xb0\x80\x80\xf0\xb0\x80\x81 x"}, pages[0]);
}

// Emoji take two columns, a selector after one none: the words after them
// stand where a terminal shows them (whether a font has the emoji or its
// replacement mark stands in its columns).
TEST_F(Pdf, EmojiTakeTwoColumns) {
  dir.write("emoji.txt", "\xf0\x9f\x9a\x80 go \xe2\x9c\x85\xef\xb8\x8f done\n");
  ASSERT_EQ(
      0, flipwise({"-c", "-mpdf", "-w70", "-sfout.pdf", "emoji.txt"}, "", {"PAPERSIZE=a4"}).status);
  const auto pages = testing::pdf_text_grid(dir.file("out.pdf"), a4_grid(75));
  ASSERT_EQ(1u, pages.size());
  ASSERT_EQ(1u, pages[0].size());
  const std::string& row = pages[0][0];
  // The helper counts a replacement mark as one column, and its second
  // column as the blank after it.
  const auto column_of = [&row](const char* word) {
    return text_columns(row.substr(0, row.find(word)));
  };
  EXPECT_EQ(8u, column_of("go")) << row;
  EXPECT_EQ(14u, column_of("done")) << row;
}

// A row's text, as typed, is what a reader's search and copy find: wide
// characters make one word with no gaps between them, a base and its marks
// come out together and in order (u, diaeresis, acute), in each of
// pdftotext's ways of reading.
TEST_F(Pdf, TextReadsAsTyped) {
  const bool cjk = testing::font_installed(":charset=65e5");
  const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text";  // 日本語
  const std::string marks = "cafe\xcc\x81 u\xcc\x88\xcc\x81 na\xc3\xafve";
  dir.write("typed.txt", (cjk ? wide + "\n" : "") + marks + "\n");
  ASSERT_EQ(0, flipwise({"-c", "-mpdf", "-sfout.pdf", "typed.txt"}).status);
  for (const char* way : {"", "-layout", "-raw"}) {
    const std::string text = testing::pdf_plain_text(dir.file("out.pdf"), way);
    if (cjk) {
      EXPECT_NE(std::string::npos, text.find(wide)) << way << ": " << text;
    }
    EXPECT_NE(std::string::npos, text.find(marks)) << way << ": " << text;
  }
  if (!cjk) GTEST_SKIP() << "no installed font has 日: the wide characters were not tried";
}

// The text of a reader, its marks of direction left out (pdftotext wraps
// what it finds right to left in them).
std::string without_direction_marks(std::string text) {
  for (const char* mark : {"\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                           "\u2066", "\u2067", "\u2068", "\u2069"})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
      text.erase(at, std::string(mark).size());
  return text;
}

struct TypedCase {
  const char* name;
  std::vector<std::string> lines;  // the file's; each must read back as typed
  bool in_stream_order = true;     // pdftotext -raw too: the glyphs drawn in the order typed
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class PdfText : public Pdf, public ::testing::WithParamInterface<TypedCase> {};

// Each line comes back from the PDF as it was typed, in the ways a reader
// takes text from it: letters with marks after them, right-to-left text in
// the order typed, a character no font has as itself.
TEST_P(PdfText, ReadsBackAsTyped) {
  const TypedCase& c = GetParam();
  std::string text;
  for (const std::string& line : c.lines) text += line + "\n";
  dir.write("typed.txt", text);
  const testing::Ran ran = flipwise({"-c", "-mpdf", "-l0", "-sfout.pdf", "typed.txt"});
  ASSERT_EQ(0, ran.status) << ran.err;
  std::vector<std::string> ways = {"", "-layout"};
  if (c.in_stream_order) ways.push_back("-raw");
  for (const std::string& way : ways) {
    const std::string read =
        without_direction_marks(testing::pdf_plain_text(dir.file("out.pdf"), way));
    for (const std::string& line : c.lines)
      EXPECT_NE(std::string::npos, read.find(line)) << way << ": " << line << "\n" << read;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PdfText,
    ::testing::Values(
        TypedCase{"DecomposedMarks",
                  {"e\u0301 a\u0308 o\u0302\u0300 | \u043f\u0440\u0438\u0432\u0435\u0301\u0442 "
                   "q\u0301 Q\u0302\u0301"}},
        TypedCase{"Hebrew",
                  {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                   "\u05de\u05d4 \u05e9\u05dc\u05d5\u05de\u05da?"},
                  false},
        TypedCase{"HebrewWithPoints",
                  {"\u05d1\u05bc\u05b0\u05e8\u05b5\u05d0\u05e9\u05c1\u05b4\u05d9\u05ea "
                   "\u05d1\u05bc\u05b8\u05e8\u05b8\u05d0"},
                  false},
        TypedCase{"HebrewAmongLatin",
                  {"The greeting is short, and the line is long enough to lead the page.",
                   "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
                  false},
        TypedCase{"Arabic",
                  {"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                   "\u0643\u064e\u062a\u064e\u0628\u064e \u0627\u0644\u0648\u064e\u0644\u064e"
                   "\u062f\u064f \u0644\u0627"},
                  false},
        // Whether or not a font has them: drawn or marked, they read as typed.
        TypedCase{"Hangul", {"\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8 text"}},
        TypedCase{"NoFontHasThem", {"\U00030000\U00030001 \U00030002 x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The characters of UTF-8 text, last first.
std::string turned(std::string_view text) {
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    const std::size_t length = std::max<std::size_t>(next_utf8(text).length, 1);
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  std::string out;
  for (auto c = characters.rbegin(); c != characters.rend(); ++c) out += *c;
  return out;
}

// A run of right-to-left text is shown right to left in the columns its
// characters take: its first word at the right. The words after it, left
// to right, stay where the raw stream has them.
TEST_F(Pdf, RightToLeftTextIsShownRightToLeftInItsColumns) {
  const std::string first = "\u05e9\u05dc\u05d5\u05dd", second = "\u05e2\u05d5\u05dc\u05dd";
  dir.write("mixed.txt", "Hello " + first + " " + second + " -- and more\n");
  ASSERT_EQ(
      0, flipwise({"-c", "-mpdf", "-l0", "-w70", "-sfout.pdf", "mixed.txt"}, "", {"PAPERSIZE=a4"})
             .status);
  const std::vector<testing::Word> words = testing::pdf_words(dir.file("out.pdf"));
  // pdftotext gives a right-to-left word's letters as drawn, or as typed.
  const auto at = [&words](const std::string& word) {
    for (const testing::Word& w : words)
      if (w.text == word || w.text == turned(word)) return w.left;
    return -1.0;
  };
  const testing::GridPlace grid = a4_grid(73);  // -w70 and the margin of the backs
  ASSERT_GT(at(first), 0);
  ASSERT_GT(at(second), 0);
  EXPECT_GT(at(first), at(second));
  // The run takes columns 6 to 14, "--" is at 16 as in the stream.
  EXPECT_GE(at(second), grid.left + 6 * grid.column - 0.5);
  EXPECT_NEAR(grid.left + 16 * grid.column, at("--"), 0.5);
  EXPECT_NEAR(grid.left, at("Hello"), 0.5);
}

// A mark sits on its letter, with any font first: centred over it, above
// it, a second one above the first; never beside it or on the next letter.
TEST_F(Pdf, MarksSitOnTheirLetters) {
  std::size_t tried = 0;
  for (const char* family :
       {"Noto Sans Mono", "DejaVu Sans Mono", "Liberation Mono", "Cousine", "FreeMono"}) {
    if (!testing::font_installed(family)) continue;
    ++tried;
    const std::string fonts = testing::fonts_config_preferring(family, dir);
    for (const std::string letter : {"q\u0301", "\u0435\u0301", "Q\u0301", "q\u0302\u0301"}) {
      dir.write("mark.txt", letter + "\n");
      const testing::Ran ran = flipwise({"-c", "-mpdf", "-l0", "-sfout.pdf", "mark.txt"}, "",
                                        {"FONTCONFIG_FILE=" + fonts});
      ASSERT_EQ(0, ran.status) << ran.err;
      ASSERT_NE(std::string::npos, ran.err.find(std::string(family) + " at")) << ran.err;
      const std::vector<testing::GlyphInk> inks = testing::pdf_glyph_inks(dir.file("out.pdf"));
      // The letter, then each mark.
      std::size_t characters = 0;
      for (std::string_view rest = letter; !rest.empty(); ++characters)
        rest.remove_prefix(next_utf8(rest).length);
      ASSERT_EQ(characters, inks.size()) << family << " " << letter;
      const testing::GlyphInk& base = inks[0];
      const double tolerance = 0.15 * (base.right - base.left);
      for (std::size_t i = 1; i < inks.size(); ++i) {
        const testing::GlyphInk& mark = inks[i];
        EXPECT_GE(mark.centre(), base.left - tolerance) << family << " " << letter << " " << i;
        EXPECT_LE(mark.centre(), base.right + tolerance) << family << " " << letter << " " << i;
        EXPECT_LE(mark.bottom, inks[i - 1].top + 0.3) << family << " " << letter << " " << i;
      }
    }
  }
  ASSERT_GT(tried, 0u) << "none of the fonts is installed";
}

struct BadCase {
  const char* name;
  std::vector<std::string> options;  // before the file
  std::string text;
  std::vector<std::string> env;
  int status;
  std::vector<std::string> said;  // lines standard error must hold
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class PdfBadInput : public Pdf, public ::testing::WithParamInterface<BadCase> {};

TEST_P(PdfBadInput, HasAClearOutcome) {
  const BadCase& c = GetParam();
  dir.write("in.txt", c.text);
  dir.write("no-fonts.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n");
  std::vector<std::string> arguments = {"-c"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back("in.txt");
  std::vector<std::string> env = c.env;
  for (std::string& change : env)
    if (const std::size_t at = change.find('@'); at != std::string::npos)
      change.replace(at, 1, dir.path());
  testing::Ran ran = flipwise(arguments, "", env);
  EXPECT_EQ(c.status, ran.status) << ran.err;
  for (const std::string& line : c.said)
    EXPECT_NE(std::string::npos, ran.err.find(line + "\n")) << line << "\n" << ran.err;
  if (c.status == 0 &&
      std::find(c.options.begin(), c.options.end(), "-sfout.pdf") != c.options.end()) {
    EXPECT_GE(testing::pdf_info(dir.file("out.pdf")).pages, 1);
  }
}

// Pages that say their number first: "A1", "A2" ...
std::string numbered_pages(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) text += "A" + std::to_string(page) + "\nits text\n\f";
  return text;
}

std::string binary_bytes() {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PdfBadInput,
    ::testing::Values(
        BadCase{
            "UnknownForm", {"-mps", "-ss"}, "a\n", {}, 0, {"***** -m takes raw or pdf, not ps"}},
        BadCase{"UnknownPaper",
                {"-mpdf", "-zb5", "-sfout.pdf"},
                "a\n",
                {},
                0,
                {"***** -z takes a4, letter, legal or a5, and l for landscape, not b5"}},
        BadCase{"UnknownSystemPaper",
                {"-mpdf", "-sfout.pdf"},
                "a\n",
                {"PAPERSIZE=b5"},
                0,
                {"***** PAPERSIZE names b5, a paper not known here: A4 is used"}},
        BadCase{"TurnedBacksOfAStream",
                {"-eub", "-ss"},
                "a\n\fb\n",
                {},
                2,
                {"***** -eu needs -mpdf: a text stream cannot be turned"}},
        BadCase{"NoFontAtAll",
                {"-mpdf", "-sfout.pdf"},
                "a\n",
                {"FONTCONFIG_FILE=@/no-fonts.conf"},  // @: the test's folder
                2,
                {"***** in.txt is not printed: no fixed-pitch TrueType font is installed (Debian "
                 "package fonts-dejavu-core has one)"}},
        // One long line does not set the whole file in tiny type: the
        // font shrinks to 132 columns and no further.
        BadCase{"OneLongLineKeepsTheTypeReadable",
                {"-mpdf", "-sfout.pdf"},
                std::string(345, 'x') + "\n" + std::string(100, 'y') + "\n",
                {"PAPERSIZE=a4"},
                0,
                {"***** lines of more than 132 columns, margin included, are cut at the paper's "
                 "edge (-zl turns the paper on its side)",
                 "***** rows cut at the paper's edge: 1"}},
        // Turned, the type is no smaller, and longer lines fit.
        BadCase{"LongLinesOnTurnedPaper",
                {"-mpdf", "-za4l", "-sfout.pdf"},
                std::string(345, 'x') + "\n",
                {},
                0,
                {"***** rows cut at the paper's edge: 1"}},
        // The width asked for is kept, wider than the carriage or not.
        BadCase{"WidthAskedForIsKept",
                {"-mpdf", "-w170", "-sfout.pdf"},
                std::string(345, 'x') + "\n",
                {"PAPERSIZE=a4"},
                0,
                {"***** lines of more than 175 columns, margin included, are cut at the paper's "
                 "edge (-zl turns the paper on its side)"}},
        BadCase{"BinaryFile", {"-mpdf", "-sfout.pdf"}, binary_bytes(), {}, 0, {}},
        // A line printer prints one page a side.
        BadCase{"TwoUpOfAStream",
                {"--two-up", "-ss"},
                "a\n",
                {},
                2,
                {"***** --two-up needs -mpdf: a line printer prints one page a side",
                 "***** nothing of in.txt was printed"}},
        BadCase{"BookletOfAStream",
                {"--booklet=2", "-ss"},
                "a\n",
                {},
                2,
                {"***** --booklet needs -mpdf: a line printer prints one page a side"}},
        BadCase{"SignatureOfNoSheets",
                {"-mpdf", "--booklet=0", "-sfout.pdf"},
                "a\n",
                {},
                2,
                {"***** --booklet=0 cannot be printed: --booklet takes the sheets of a signature, "
                 "from 1 to 32767 (a bare --booklet: one signature)"}},
        // 41 pages are 11 sheets: folded as one, they do not go through a
        // tray of 4.
        BadCase{"SignatureLargerThanTheTray",
                {"-mpdf", "--booklet", "-k4", "-sfout.pdf"},
                numbered_pages(41),
                {},
                2,
                {"***** a signature of 11 sheets does not fit a tray of 4 (-k4): --booklet=4 folds "
                 "the booklet in signatures that do",
                 "***** nothing of in.txt was printed"}},
        // Turned pages, two a side: one above the other on the sheet upright.
        BadCase{"TwoUpOfTurnedPages",
                {"-mpdf", "--two-up", "-za4l", "-sfout.pdf"},
                numbered_pages(41),
                {},
                0,
                {"***** 2 pages a side on A4, one above the other: 41 pages on 11 sheets"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page each half of a side shows ("A7" for page 7), 0 for none: the
// left then the right half, or on a back drawn turned, as a reader sees it
// once the sheet is turned over (the right half of the page, upside down,
// is the reader's left).
using Halves = std::vector<std::pair<int, int>>;

Halves halves(const std::string& path, int sides, double width, double height) {
  Halves seen;
  for (int side = 1; side <= sides; ++side) {
    std::pair<int, int> pages{0, 0};
    for (const testing::Word& word : testing::pdf_words(path, side)) {
      if (word.text.size() < 2 || word.text[0] != 'A') continue;
      const int page = std::atoi(word.text.c_str() + 1);
      const bool upside_down = word.top > height / 2;  // a page's first line is at its top
      const bool right = (word.left > width / 2) != upside_down;
      (right ? pages.second : pages.first) = page;
    }
    seen.push_back(pages);
  }
  return seen;
}

// Two pages a side, on the sheet turned: each side's halves hold their
// pages, the fronts 1 | 2, 5 | 6 ..., the backs 3 | 4 ... drawn turned, so
// that they read the right way up when the sheet is turned over on its
// short edge; -eu turns them back.
TEST_F(Pdf, TwoPagesASideInTheirHalves) {
  dir.write("pages.txt", numbered_pages(10));
  for (const bool turned : {false, true}) {
    std::vector<std::string> options = {"-c", "-mpdf", "--two-up", "-za4", "-sfout.pdf"};
    if (turned) options.push_back("-eu");
    options.push_back("pages.txt");
    const testing::Ran ran = flipwise(options);
    ASSERT_EQ(0, ran.status) << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("***** 2 pages a side on A4 turned: 10 pages on 3 "
                                              "sheets\n"))
        << ran.err;
    const testing::PdfInfo info = testing::pdf_info(dir.file("out.pdf"));
    ASSERT_EQ(5, info.pages);  // 3 fronts; the last sheet has no back
    EXPECT_NEAR(841.89, info.width, 0.01);
    EXPECT_NEAR(595.28, info.height, 0.01);
    const auto seen = halves(dir.file("out.pdf"), 5, info.width, info.height);
    const Halves fronts = {{1, 2}, {5, 6}, {9, 10}};
    const Halves backs = {{3, 4}, {7, 8}};
    EXPECT_EQ(fronts, Halves(seen.begin(), seen.begin() + 3));
    EXPECT_EQ(backs, Halves(seen.begin() + 3, seen.end()));
    // Upside down (a page's first line at the bottom), but with -eu.
    for (int side = 4; side <= 5; ++side) {
      const std::vector<testing::Word> words = testing::pdf_words(dir.file("out.pdf"), side);
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(!turned, words.front().top > info.height / 2) << side << " -eu " << turned;
    }
  }
}

// A booklet's spreads: 13 pages on 4 sheets, which folded read 1 to 13,
// the three blanks at the end; each back as the reader sees it.
TEST_F(Pdf, BookletSpreadsReadInOrderFolded) {
  dir.write("pages.txt", numbered_pages(13));
  const testing::Ran ran =
      flipwise({"-c", "-mpdf", "--booklet", "-zletter", "-sfout.pdf", "pages.txt"});
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos,
            ran.err.find("***** a booklet on Letter turned: 13 pages on 4 sheets, folded in the "
                         "middle\n"))
      << ran.err;
  const testing::PdfInfo info = testing::pdf_info(dir.file("out.pdf"));
  ASSERT_EQ(8, info.pages);
  EXPECT_NEAR(792, info.width, 0.01);
  EXPECT_NEAR(612, info.height, 0.01);
  const Halves fronts = {{0, 1}, {0, 3}, {12, 5}, {10, 7}};
  const Halves backs = {{2, 0}, {4, 13}, {6, 11}, {8, 9}};
  const auto seen = halves(dir.file("out.pdf"), 8, info.width, info.height);
  EXPECT_EQ(fronts, Halves(seen.begin(), seen.begin() + 4));
  EXPECT_EQ(backs, Halves(seen.begin() + 4, seen.end()));
}

// Standard output gets one whole PDF, fronts then backs, and no flip is
// waited for: a second document after the first would damage it.
TEST_F(Pdf, StandardOutputGetsOneDocument) {
  testing::Ran ran = flipwise({"-c", "-mpdf", "-ss", "three.txt"}, "", {"PAPERSIZE=a4"});
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("THEN press a key")) << ran.err;
  EXPECT_EQ(0u, ran.out.find("%PDF-"));
  EXPECT_EQ(std::string::npos, ran.out.find("%PDF-", 1));
  dir.write("out.pdf", ran.out);
  EXPECT_EQ(0, system(("qpdf --check " + dir.file("out.pdf") + " >/dev/null 2>&1").c_str()));
  EXPECT_EQ(3, testing::pdf_info(dir.file("out.pdf")).pages);
}

// A job that fails half-way leaves a file as it was: a PDF reaches it only
// once the document is whole.
TEST_F(Pdf, FailedJobLeavesTheFileAsItWas) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("long.txt", text);  // read in several blocks: one of the first pass fails
  dir.write("out.pdf", "old");
  testing::Ran ran = flipwise(
      {"-c", "-mpdf", "-sfout.pdf", "long.txt"}, "",
      {std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM, "FAIL_FILE=long.txt", "FAIL_CALL=16"});
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_TRUE(ran.err.ends_with("***** nothing of long.txt was printed\n")) << ran.err;
  EXPECT_EQ("old", dir.read("out.pdf"));
}

// A second PDF after the first would damage the file: a later file of the
// run is refused there, and the first document stays whole.
TEST_F(Pdf, OneFileHoldsOneDocument) {
  testing::Ran ran = flipwise({"-c", "-mpdf", "-sfall.pdf", "three.txt", "a.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_TRUE(
      ran.err.ends_with("***** all.pdf holds the PDF of an earlier file of this run: one "
                        "PDF a file (name another with -sf)\n***** nothing of a.txt was "
                        "printed\n"))
      << ran.err;
  EXPECT_EQ(3, testing::pdf_info(dir.file("all.pdf")).pages);
}

// The raw stream cannot be turned: -eu without -mpdf is refused, as the
// manual says, before anything prints.
TEST_F(Pdf, TurnedBacksOfAStreamAreRefused) {
  testing::Ran ran = flipwise({"-c", "-eub", "-ss", "three.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("", ran.out);
}

}  // namespace
}  // namespace flipwise
