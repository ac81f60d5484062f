/*
 * Writes the usage text in two variants that share one body: each public function puts its own
 * title line on the caller's stream and then passes that stream to write_options(). The option
 * list is literal text, so an option added or changed in the parsing has to be edited here by
 * hand, once for both variants.
 */
#include "cli/help.h"

#include "page/settings.h"

namespace flipwise {

namespace {

// The lines after the first.
void write_options(std::ostream& err) {
  // A fresh Settings, untouched by settings files or the command line, supplies the numbers for
  // the margins, lengths, tab stop and width, so those follow a changed default by themselves. The
  // 1 shown for -n is part of the literal text and does not.
  const Settings defaults;
  err << " Parameters: [[-option ...] [filename]]\n"
      << " Options:\n"
      << "  -b#      bottom margin of page      - default-> " << defaults.bottom_margin << '\n'
      << "  -d[f][i][p][t] - define info line, order determines info line\n"
      << "      f - input file name\n"
      << "      i - text from -i option\n"
      << "      p - Page & #\n"
      << "      t - date & time of this run\n"
      << "  -f#      form length of page        - default-> " << defaults.form_length << '\n'
      << "  \"-i{[b][t]}[<text>]\" info line\n"
      << "      b - info line on bottom of page\n"
      << "      t - info line on top of page\n"
      << "      text is msg for info line\n"
      << "  -l#      left margin odd pages      - default-> " << defaults.odd_left_margin << '\n'
      << "  -o#      top margin of page         - default-> " << defaults.top_margin << '\n'
      << "  -p#      page length on form        - default-> " << defaults.page_length << '\n'
      << "  -r#      left margin even pages     - default-> " << defaults.even_left_margin << '\n'
      << "  \"-s[f<text>][p][s]\" where to send the output\n"
      << "      f<text> - output file & name OR device name\n"
      << "      p - stdprn\n"
      << "      s - stdout\n"
      << "  -t#      columns per tab stop       - default-> " << defaults.tab_stop << '\n'
      << "  -w#      Width of page(line length) - default-> " << defaults.page_width << '\n'
      << "  -?       prints this help message on stderr and exits\n"
      << "  -a#[-#]  print pages # to # only, as whole sheets when both sides print\n"
      << "  -e[f][b][r] - sides: f fronts only, b backs only, r backs last page first\n"
      << "  -sp<queue> - send the output to that printer queue, not the default one\n"
      << "  -x<code page> - convert UTF-8 to cp437 cp850 cp852 cp858 cp1252 latin1 latin9 ascii\n"
      << "  -c       no dialogue: print without asking\n"
      << "  --help   prints this help message on stdout and ends the run\n"
      << "  --version prints the program's name and version and ends the run\n"
      << "  -        as a file: standard input (the keys then come from the terminal)\n"
      << "  -m[raw|pdf] - raw: the text stream (default); pdf: pages rendered for any printer\n"
      << "  -z<size>[l] - the paper for -mpdf: a4 letter legal a5, l turned (default: the "
         "printer's)\n"
      << "  -eu      with -mpdf, the backs upside down, for paper that comes back so\n"
      << "  -n#      copies of the chosen pages, with one flip - default-> 1\n"
      << "  -k#      print in batches of at most # sheets, a flip each (the tray's capacity)\n"
      << "  --one-flip   the files after it: all their fronts, one flip, all their backs\n"
      << "  --calibrate[=QUEUE] a two-sheet test that learns how the stack goes back in\n"
      << "  --stack=down|up,first|last[,turned] - how the stack goes back in\n"
      << "  --two-up     with -mpdf, two pages a side, side by side\n"
      << "  --booklet[=SHEETS] with -mpdf, a booklet to fold (SHEETS to each signature)\n";
}

}  // namespace

void print_help(std::ostream& err) {
  // FLIPWISE_VERSION must be a macro for a string literal: it is joined to its neighbours at
  // compile time, and a bare number or a std::string would not compile here.
  err << "Flipwise Version " FLIPWISE_VERSION " " << '\n';
  write_options(err);
}

// run_arguments() calls this for --help and then returns the status gathered so far, so help after
// a failed job still exits with 2.
void print_long_help(std::ostream& out) {
  // The newline does not flush: the text may stay in the stream's buffer until the stream's owner
  // flushes it.
  out << "Flipwise Version " FLIPWISE_VERSION << '\n';
  write_options(out);
}

}  // namespace flipwise
