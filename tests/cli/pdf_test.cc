// The rendered pages, looked at as a reader looks at them: poppler's tools
// on the PDF the program writes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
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

// 10 characters and 6 rows an inch on A4, the line printer's own.
constexpr double column = 7.2, pitch = 12;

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
  double column_width = column;     // narrower for long lines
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
  EXPECT_EQ(expected, testing::pdf_text_grid(ran.path, c.column_width, pitch));
}

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PdfPages,
    ::testing::Values(PageCase{"ThreePages", "one\n\ftwo\n\fthree\n", {}},
                      PageCase{"Margins", "one\n\ftwo\n\fthree\n", {"-l9", "-r0"}},
                      PageCase{"InfoLineOnTop", "one\n\ftwo\n", {"-it", "-dpf", "-iDraft"}},
                      PageCase{"InfoLineAtTheBottom", "one\n\ftwo\n", {"-ibDraft", "-dip", "-o2"}},
                      PageCase{"FormLength", numbered(70), {"-f40", "-p30"}},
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
                               (595.276 - 36) / 125}),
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
  EXPECT_NEAR(18 + 5 * column, front.first_dark_column(), 1.5);
  EXPECT_NEAR(18 + 3 * column, back.first_dark_column(), 1.5);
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
  EXPECT_NE(
      std::string::npos,
      ran.err.find("***** PDF pages on letter: 66 rows of 85 columns, " +
                   std::string(noto ? "Noto Sans Mono" : "DejaVu Sans Mono") + " at 11.3 points\n"))
      << ran.err;
  EXPECT_TRUE(testing::pdf_info(dir.file("out.pdf")).created.ends_with(" UTC"))
      << testing::pdf_info(dir.file("out.pdf")).created;
}

// A character that no installed font has is drawn as a replacement mark in
// its columns (a wide one two), and counted.
TEST_F(Pdf, CharactersNoFontHasAreMarkedAndCounted) {
  // Two wide characters of the third ideographic plane, which no font has.
  dir.write("wide.txt", "\xf0\xb0\x80\x80\xf0\xb0\x80\x81 x\n");
  const testing::Ran ran = flipwise({"-c", "-mpdf", "-w70", "-sfout.pdf", "wide.txt"});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(
      ran.err.ends_with("***** characters no installed font has, drawn as a replacement mark: 2\n"))
      << ran.err;
  const auto pages = testing::pdf_text_grid(dir.file("out.pdf"), column, pitch);
  ASSERT_EQ(1u, pages.size());
  // Each mark fills its wide character's two columns: together they read as
  // one word, as the characters would.
  EXPECT_EQ(std::vector<std::string>{"     \xef\xbf\xbd\xef\xbf\xbd   x"}, pages[0]);
}

// Emoji take two columns, a selector after one none: the words after them
// stand where a terminal shows them (whether a font has the emoji or its
// replacement mark stands in its columns).
TEST_F(Pdf, EmojiTakeTwoColumns) {
  dir.write("emoji.txt", "\xf0\x9f\x9a\x80 go \xe2\x9c\x85\xef\xb8\x8f done\n");
  ASSERT_EQ(0, flipwise({"-c", "-mpdf", "-w70", "-sfout.pdf", "emoji.txt"}).status);
  const auto pages = testing::pdf_text_grid(dir.file("out.pdf"), column, pitch);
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
        BadCase{"LongLinesOnTurnedPaper",
                {"-mpdf", "-za4l", "-sfout.pdf"},
                std::string(345, 'x') + "\n",
                {},
                0,
                {"***** lines of more than 132 columns, margin included, are cut at the paper's "
                 "edge"}},
        // The width asked for is kept, wider than the carriage or not.
        BadCase{"WidthAskedForIsKept",
                {"-mpdf", "-w170", "-sfout.pdf"},
                std::string(345, 'x') + "\n",
                {"PAPERSIZE=a4"},
                0,
                {"***** lines of more than 175 columns, margin included, are cut at the paper's "
                 "edge (-zl turns the paper on its side)"}},
        BadCase{"BinaryFile", {"-mpdf", "-sfout.pdf"}, binary_bytes(), {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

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
