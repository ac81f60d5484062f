/*
 * Checks how parse_option turns option text into Settings and messages, and pins down the wording
 * of print_help. Each table case starts from default Settings and feeds its options, in order,
 * into that one object. The changes function then writes the result as a short line of text, which
 * is compared with the expected one, and the error stream is compared byte for byte. Two cases
 * expect the help text itself as the message and take it from help_text, so the spelled-out copy
 * in the last test is what holds the wording in place.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "cli/help.h"

namespace flipwise {
namespace {

using testing::same_bytes;

// Names the fields that differ from the defaults, in a fixed order.
std::string changes(const Settings& s) {
  // A default-built Settings is the baseline, so a case needs to state only what its options
  // changed. A field shows up in the result only if it has a line below; a new one needs its own
  // line here before the table can notice it.
  const Settings d;
  std::ostringstream out;
  // The parameters are int so that numbers and on/off fields share one helper; a flag comes out as
  // 0 or 1.
  auto number = [&out](const char* name, int value, int fallback) {
    // The test is against the default, not against zero: r0 gives "even=0" because that margin
    // starts at another value. The trailing blank separates the entries and is trimmed once at the
    // end.
    if (value != fallback) out << name << '=' << value << ' ';
  };
  number("width", s.page_width, d.page_width);
  number("odd", s.odd_left_margin, d.odd_left_margin);
  number("even", s.even_left_margin, d.even_left_margin);
  // With fresh settings both t0 and a bare t give no entry, as the tab stop ends at its default,
  // while t-4 is kept and shows as "tab=-4".
  number("tab", s.tab_stop, d.tab_stop);
  number("top", s.top_margin, d.top_margin);
  number("bottom", s.bottom_margin, d.bottom_margin);
  number("length", s.page_length, d.page_length);
  number("form", s.form_length, d.form_length);
  number("info_on_top", s.info_on_top, d.info_on_top);
  number("info_on_bottom", s.info_on_bottom, d.info_on_bottom);
  number("skip", s.skip_dialogue, d.skip_dialogue);
  if (s.info_text != d.info_text) out << "text=" << s.info_text << ' ';
  if (s.output_name != d.output_name) out << "output=" << s.output_name << ' ';
  if (s.info_definition != d.info_definition) out << "definition=" << s.info_definition << ' ';
  if (s.printer_queue != d.printer_queue) out << "queue=" << s.printer_queue << ' ';
  // The name is shown as it was stored, so XLatin9 must give "Latin9" with its capital. Paper
  // sizes differ: zLetter is expected as "letter".
  if (s.code_page != d.code_page) out << "code_page=" << s.code_page << ' ';
  if (s.destination != d.destination)
    out << "destination=" << (s.destination == Destination::printer ? "printer" : "stdout") << ' ';
  // Both sides are on by default, so choosing one shows as the other being switched off: ef gives
  // "backs=0" and eb gives "fronts=0". With efb neither differs and nothing is written.
  number("fronts", s.print_fronts, d.print_fronts);
  number("backs", s.print_backs, d.print_backs);
  number("reverse", s.reverse_backs, d.reverse_backs);
  number("turn", s.turn_backs, d.turn_backs);
  // Any form other than the default is written as pdf; a third form would need its own name here.
  if (s.form != d.form) out << "form=pdf ";
  if (s.paper_size != d.paper_size) out << "paper=" << s.paper_size << ' ';
  number("turned", s.paper_turned, d.paper_turned);
  number("batch", s.batch_sheets, d.batch_sheets);
  // Holds the text of a refused -k value as typed, such as "12x". A later good value must clear
  // it: k70000 then k32767 leaves only "batch=32767".
  if (!s.batch_refused.empty()) out << "batch_refused=" << s.batch_refused << ' ';
  number("a_side", s.pages_a_side, d.pages_a_side);
  number("booklet", s.booklet, d.booklet);
  // A plain --booklet after --booklet=4 must bring this back to its default, so the pair shows no
  // signature entry.
  number("signature", s.signature_sheets, d.signature_sheets);
  if (!s.booklet_refused.empty()) out << "booklet_refused=" << s.booklet_refused << ' ';
  // A bare -a reads as page 0, which is not the default, so it appears as "first=0" instead of
  // vanishing.
  number("first", s.first_page, d.first_page);
  // Tests whether a last page is present, not whether it is nonzero: a7-0 gives "last=0", while
  // a7-x has no number after the dash and gives no entry.
  if (s.last_page) out << "last=" << *s.last_page << ' ';
  std::string text = out.str();
  // Drops the blank after the last entry. The check is needed because pop_back on an empty string
  // is undefined, and settings left at their defaults give an empty string.
  if (!text.empty()) text.pop_back();
  return text;
}

// One row of the table: options applied one after another to the same settings, and the two texts
// they must leave behind.
struct OptionCase {
  // Only the first dash is taken off, so a long option keeps its second one: --two-up is written
  // "-two-up".
  std::vector<std::string> options;  // each without its prefix
  // Entries follow the order of the lines in changes, not that of the options: ib then it is
  // expected as "info_on_top=1 info_on_bottom=1".
  std::string settings;              // what changed from the defaults
  // A std::string because a message can hold a zero byte, as for a bare -s. That byte is appended
  // as a char, since a string built from a plain literal would end at it.
  std::string messages;              // what went to standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. It puts the dash back, so a failing case reads as it would be typed.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const auto& o : c.options) *os << "-" << o << " ";
}

std::string help_text() {
  std::ostringstream out;
  print_help(out);
  return out.str();
}

class ParseOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOption, ChangesSettingsAndSaysWhatItMust) {
  Settings settings;
  std::ostringstream err;
  // Settings and stream are shared by the whole loop, so a later option can override or reset an
  // earlier one and messages pile up in order. For mpdf then mps, the form stays pdf and one
  // complaint is expected.
  for (const std::string& option : GetParam().options) parse_option(settings, option, err);
  EXPECT_EQ(GetParam().settings, changes(settings));
  EXPECT_TRUE(same_bytes(GetParam().messages, err.str()));
}

// The -w cases show numbers wrapping to signed 16 bits: 70000 - 65536 is 4464, -32769 + 65536 is
// 32767, and 4294967297, one more than 2 to the 32nd, is 1. Digits are read up to the first other
// character, so w12x is 12 and a bare w is 0. Page numbers are not cut that way: a3-40000 keeps
// 40000. After -i, a leading b or t in either case is taken as the position, which is why iTom
// leaves the text "om".
INSTANTIATE_TEST_SUITE_P(
    Letters, ParseOption,
    ::testing::Values(
        OptionCase{{""}, "", ""}, OptionCase{{"W100"}, "width=100", ""},
        OptionCase{{"w12x"}, "width=12", ""}, OptionCase{{"w"}, "width=0", ""},
        OptionCase{{"w  -7"}, "width=-7", ""}, OptionCase{{"w+7"}, "width=7", ""},
        OptionCase{{"w70000"}, "width=4464", ""}, OptionCase{{"w-32769"}, "width=32767", ""},
        OptionCase{{"w4294967297"}, "width=1", ""},  // 32-bit accumulation wraps too
        OptionCase{{"l4", "r0", "o2", "b3", "p50", "f70"},
                   "odd=4 even=0 top=2 bottom=3 length=50 form=70",
                   ""},
        OptionCase{{"t0"}, "", ""}, OptionCase{{"t"}, "", ""}, OptionCase{{"t-4"}, "tab=-4", ""},
        OptionCase{{"t3"}, "tab=3", ""}, OptionCase{{"cw70"}, "skip=1", ""},
        OptionCase{{"dptf"}, "definition=ptf", ""},
        OptionCase{{"ir/x.txt"}, "info_on_top=1 text=r/x.txt", ""},
        OptionCase{{"i"}, "info_on_top=1", ""},
        OptionCase{{"itHello"}, "info_on_top=1 text=Hello", ""},
        OptionCase{{"iHello"}, "info_on_top=1 text=Hello", ""},
        OptionCase{{"iTom"}, "info_on_top=1 text=om", ""},
        OptionCase{{"ibHello"}, "info_on_bottom=1 text=Hello", ""},
        OptionCase{{"IB"}, "info_on_bottom=1", ""},
        OptionCase{{"ib", "it"}, "info_on_top=1 info_on_bottom=1", ""},
        OptionCase{{"iold", "i"}, "info_on_top=1", ""},
        OptionCase{{"sfout.txt"}, "output=out.txt", ""},
        OptionCase{{"sFOut.TXT"}, "output=Out.TXT", ""},
        OptionCase{{"ss"}, "destination=stdout", ""}, OptionCase{{"ss", "sP"}, "", ""},
        OptionCase{{"spLaser_2"}, "queue=Laser_2", ""},
        OptionCase{{"spLaser_2", "ss", "sp"}, "", ""},  // a bare -sp: the default queue
        // Choosing the printer or standard output drops an earlier -sf name.
        OptionCase{{"sfa.txt", "ss"}, "destination=stdout", ""},
        OptionCase{{"sx"}, "", " ***** Unknown send output indication->x\n"},
        OptionCase{{"s"}, "", std::string(" ***** Unknown send output indication->") + '\0' + "\n"},
        // Sides: any order, any case; f and b together are both sides.
        OptionCase{{"er"}, "reverse=1", ""}, OptionCase{{"eF"}, "backs=0", ""},
        OptionCase{{"eb"}, "fronts=0", ""}, OptionCase{{"ERB"}, "fronts=0 reverse=1", ""},
        OptionCase{{"efb"}, "", ""}, OptionCase{{"ebfr"}, "reverse=1", ""},
        OptionCase{{"ef", "e"}, "", ""}, OptionCase{{"er", "ef"}, "backs=0", ""},
        // An unknown letter is reported once; the others still apply.
        OptionCase{
            {"erxbx"}, "fronts=0 reverse=1", "***** -e takes the letters f, b, r and u, not x\n"},
        OptionCase{{"ebz"}, "fronts=0", "***** -e takes the letters f, b, r and u, not z\n"},
        // Pages: a first page, perhaps a last; numbers read as the others.
        OptionCase{{"a7"}, "first=7", ""}, OptionCase{{"A7-7"}, "first=7 last=7", ""},
        OptionCase{{"a3-40000"}, "first=3 last=40000", ""}, OptionCase{{"a"}, "first=0", ""},
        OptionCase{{"a7", "a"}, "first=0", ""}, OptionCase{{"a7-9", "a2"}, "first=2", ""},
        OptionCase{{"ax"}, "first=0", ""}, OptionCase{{"a7-0"}, "first=7 last=0", ""},
        // A dash with no number after it: to the end.
        OptionCase{{"a7-x"}, "first=7", ""}, OptionCase{{"a60001-"}, "first=60001", ""},
        OptionCase{{"eub"}, "fronts=0 turn=1", ""}, OptionCase{{"eu", "e"}, "", ""},
        // The form and the paper: letters folded; an unknown one said and ignored.
        OptionCase{{"mPDF"}, "form=pdf", ""}, OptionCase{{"mpdf", "m"}, "", ""},
        OptionCase{{"mpdf", "mRaw"}, "", ""},
        OptionCase{{"mpdf", "mps"}, "form=pdf", "***** -m takes raw or pdf, not ps\n"},
        OptionCase{{"zLetter"}, "paper=letter", ""}, OptionCase{{"za4", "z"}, "", ""},
        OptionCase{{"za5", "zb5"},
                   "paper=a5",
                   "***** -z takes a4, letter, legal or a5, and l for landscape, not b5\n"},
        // l turns the paper on its side; legal's own l is the size's.
        OptionCase{{"za4l"}, "paper=a4 turned=1", ""}, OptionCase{{"zLEGAL"}, "paper=legal", ""},
        OptionCase{{"zlegall"}, "paper=legal turned=1", ""}, OptionCase{{"zl"}, "turned=1", ""},
        OptionCase{{"za4l", "za4"}, "paper=a4", ""},
        // Batches: a number of sheets a tray holds; none is no batches; any
        // other refuses the jobs after it.
        OptionCase{{"k150"}, "batch=150", ""}, OptionCase{{"k150", "k"}, "", ""},
        OptionCase{{"k-3"}, "batch_refused=-3", ""}, OptionCase{{"K12x"}, "batch_refused=12x", ""},
        OptionCase{{"k70000"}, "batch_refused=70000", ""},
        OptionCase{{"k70000", "k32767"}, "batch=32767", ""},
        // Two pages a side, and booklets: in signatures of a number of
        // sheets, or one; any other number refuses the jobs after it.
        OptionCase{{"-two-up"}, "a_side=2", ""}, OptionCase{{"-booklet"}, "a_side=2 booklet=1", ""},
        OptionCase{{"-booklet=4"}, "a_side=2 booklet=1 signature=4", ""},
        OptionCase{{"-booklet=4", "-booklet"}, "a_side=2 booklet=1", ""},
        OptionCase{{"-booklet=0"}, "a_side=2 booklet=1 booklet_refused=0", ""},
        OptionCase{{"-booklet=x4"}, "a_side=2 booklet=1 booklet_refused=x4", ""},
        OptionCase{{"-booklet=40000"}, "a_side=2 booklet=1 booklet_refused=40000", ""},
        // Code pages: any case, kept as typed; an unknown one is said at once.
        OptionCase{{"xcp437"}, "code_page=cp437", ""},
        OptionCase{{"XLatin9"}, "code_page=Latin9", ""}, OptionCase{{"xcp437", "x"}, "", ""},
        OptionCase{{"xebcdic"},
                   "code_page=ebcdic",
                   "***** unknown code page ebcdic (known: cp437 cp850 cp852 cp858 cp1252 latin1 "
                   "latin9 ascii)\n"},
        OptionCase{{"q"}, "", " Invalid Option at q\n" + help_text()},
        OptionCase{{"?"}, "", help_text()}));

// Three options fill three separate fields of one Settings, so a length limit on any of them, or
// one overwriting another, would fail a comparison.
TEST(ParseOption, KeepsLongTextsWhole) {
  Settings settings;
  std::ostringstream err;
  const std::string long_text(5000, 'x');
  parse_option(settings, "i" + long_text, err);
  parse_option(settings, "sf" + long_text, err);
  parse_option(settings, "d" + long_text, err);
  EXPECT_EQ(long_text, settings.info_text);
  EXPECT_EQ(long_text, settings.output_name);
  EXPECT_EQ(long_text, settings.info_definition);
}

TEST(PrintHelp, IsByteForByte) {
  // Written out in full instead of being built from the program's own strings, so any change to
  // the help has to be made here too. The blank before the first line break is part of the text;
  // the test of the long form relies on it as well.
  const std::string expected =
      "Flipwise Version 1.0.8 \n"
      " Parameters: [[-option ...] [filename]]\n"
      " Options:\n"
      "  -b#      bottom margin of page      - default-> 0\n"
      "  -d[f][i][p][t] - define info line, order determines info line\n"
      "      f - input file name\n"
      "      i - text from -i option\n"
      "      p - Page & #\n"
      "      t - date & time of this run\n"
      "  -f#      form length of page        - default-> 66\n"
      "  \"-i{[b][t]}[<text>]\" info line\n"
      "      b - info line on bottom of page\n"
      "      t - info line on top of page\n"
      "      text is msg for info line\n"
      "  -l#      left margin odd pages      - default-> 5\n"
      "  -o#      top margin of page         - default-> 0\n"
      "  -p#      page length on form        - default-> 60\n"
      "  -r#      left margin even pages     - default-> 3\n"
      "  \"-s[f<text>][p][s]\" where to send the output\n"
      "      f<text> - output file & name OR device name\n"
      "      p - stdprn\n"
      "      s - stdout\n"
      "  -t#      columns per tab stop       - default-> 8\n"
      "  -w#      Width of page(line length) - default-> 80\n"
      "  -?       prints this help message on stderr and exits\n"
      // The options added since, a line each.
      "  -a#[-#]  print pages # to # only, as whole sheets when both sides print\n"
      "  -e[f][b][r] - sides: f fronts only, b backs only, r backs last page first\n"
      "  -sp<queue> - send the output to that printer queue, not the default one\n"
      "  -x<code page> - convert UTF-8 to cp437 cp850 cp852 cp858 cp1252 latin1 latin9 ascii\n"
      "  -c       no dialogue: print without asking\n"
      "  --help   prints this help message on stdout and ends the run\n"
      "  --version prints the program's name and version and ends the run\n"
      "  -        as a file: standard input (the keys then come from the terminal)\n"
      "  -m[raw|pdf] - raw: the text stream (default); pdf: pages rendered for any printer\n"
      "  -z<size>[l] - the paper for -mpdf: a4 letter legal a5, l turned (default: the printer's)\n"
      "  -eu      with -mpdf, the backs upside down, for paper that comes back so\n"
      "  -n#      copies of the chosen pages, with one flip - default-> 1\n"
      "  -k#      print in batches of at most # sheets, a flip each (the tray's capacity)\n"
      "  --one-flip   the files after it: all their fronts, one flip, all their backs\n"
      "  --calibrate[=QUEUE] a two-sheet test that learns how the stack goes back in\n"
      "  --stack=down|up,first|last[,turned] - how the stack goes back in\n"
      "  --two-up     with -mpdf, two pages a side, side by side\n"
      "  --booklet[=SHEETS] with -mpdf, a booklet to fold (SHEETS to each signature)\n";
  EXPECT_TRUE(same_bytes(expected, help_text()));
}

}  // namespace
}  // namespace flipwise
