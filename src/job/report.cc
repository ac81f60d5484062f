/*
 * Tells the operator what the analysis found, then asks how to go on, all on the error stream. The
 * `unformatted` flag ties the two halves together: the report sets it from the longest page, the
 * format question is worded by it, and the operator's key may overturn it. With the dialogue
 * skipped, the report's guess stands. An initialisation string is kept in the dialogue while the
 * questions run; sending it is a separate, later call, so answering n leaves the destination
 * untouched.
 */
#include "job/report.h"

#include <cstdarg>
#include <cstdio>

#include "job/plan_words.h"

namespace flipwise {
namespace {

// Writes one printf-formatted report line; only numbers and fixed words go
// through the format, never the operator's or a file's text.
[[gnu::format(printf, 2, 3)]] void say(std::ostream& err, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what fitted. A line of 300
  // characters is therefore cut to the 255 in the buffer, without its newline, and a negative
  // result, an error, writes nothing.
  if (length > 0)
    err.write(line,
              length < static_cast<int>(sizeof line) ? length : static_cast<int>(sizeof line) - 1);
}

// Both margins are tried, since the longest line may fall on an odd or an even page. A line that
// just fills the width still fits: 75 columns and a margin of 5 pass at width 80, a margin of 6
// does not.
bool line_too_long(const Settings& s, const FileStatistics& stats) {
  return stats.max_line_len + s.even_left_margin > s.page_width ||
         stats.max_line_len + s.odd_left_margin > s.page_width;
}

void report_options(std::ostream& err, const Settings& s, const InfoTemplate& info, int pages) {
  say(err, "        CURRENT OPTIONS:\n");
  say(err, "Bottom page margin   ->%3d - tOp page margin       ->%3d\n", s.bottom_margin,
      s.top_margin);
  say(err, "odd page Left margin ->%3d - even page left maRgin ->%3d\n", s.odd_left_margin,
      s.even_left_margin);
  say(err, "Page length          ->%3d - Form length           ->%3d\n", s.page_length,
      s.form_length);
  say(err, "page Width (columns) ->%3d - columns per Tab stop  ->%3d\n", s.page_width, s.tab_stop);
  // With both flags set the top wins. The template text goes through the stream and not through
  // say(), so a % in it is harmless and its length is not cut.
  err << (s.info_on_top      ? "top"
          : s.info_on_bottom ? "bottom"
                             : "unused")
      << " Idline->" << info.text;
  if (!is_default(s)) err << describe(s, pages) << '\n';
  if (!s.settings_read.empty()) err << "settings read from: " << s.settings_read << '\n';
}

// A statistic for the report's printf formats.
long long whole(int64_t figure) { return static_cast<long long>(figure); }

// The figures pass through whole() because %lld needs a long long, while int64_t is a plain long
// on some platforms. The count of lines that are too wide appears under the same test as the line
// length warning, so the two come together.
void report_file(std::ostream& err, const Settings& s, const FileStatistics& f) {
  say(err, "        ABOUT YOUR FILE: (ff is form feed)\n");
  say(err, " min blank lines after ff=%4lld max=%4lld\n", whole(f.min_lead), whole(f.max_lead));
  say(err, " min blank lines befor ff=%4lld max=%4lld\n", whole(f.min_trail), whole(f.max_trail));
  say(err, " min lines/page          =%4lld max=%4lld -> %4lld time(s)\n", whole(f.min_lines),
      whole(f.max_lines), whole(f.max_lines_count));
  say(err, " max line len            =%4lld\n", whole(f.max_line_len));
  if (line_too_long(s, f))
    say(err, " # lines > w(%3d)        =%4lld\n", s.page_width, whole(f.over_width));
  say(err, " number of ff in doc     =%4lld \n", whole(f.ff_count));
}

}  // namespace

void print_report(std::ostream& err, const Settings& settings, const FileStatistics& stats,
                  const InfoTemplate& info, bool& unformatted, std::string_view about_the_text,
                  int pages) {
  unformatted = false;
  // The analysis's pages are those printed only if the file is taken as
  // formatted: else the batches are not counted.
  report_options(err, settings, info, settings.page_length < stats.max_lines ? 0 : pages);
  report_file(err, settings, stats);
  err << about_the_text;
  // The same comparison chose the page count given to report_options() above; change both
  // together, or the options will describe batches for pages that are not printed. A page of
  // exactly the page length passes: at 66, a longest page of 66 lines is formatted and 67 is not.
  if (settings.page_length < stats.max_lines) {
    say(err, "***** We have trouble with page len:\n");
    say(err, "  max lines on page too BIG=%4lld while page len=%4d\n", whole(stats.max_lines),
        settings.page_length);
    say(err, "Solution? - lets assume unformated file.\n");
    unformatted = true;
  }
  if (line_too_long(settings, stats)) {
    say(err, "***** We have trouble with line length - either:\n");
    say(err, "  your printer will wrap & i lose my place\n");
    say(err, "  your printer will lose the end of some lines\n");
    // With both margins at 0 there is no margin to reduce, so the advice is left out.
    if (settings.odd_left_margin + settings.even_left_margin != 0)
      say(err, "Solution? - you may be able to adjust the left margin.\n");
  }
}

namespace {

constexpr std::size_t reply_capacity = 255;

// Reads keys with echo up to Enter. Keeps the first 255 bytes; a zero byte
// (the first of a cursor or function key) ends the text that is sent.
// False when a key could not be read: a string cut short is not sent.
bool read_reply(Keyboard& keys, std::string& reply) {
  bool ended = false;
  // Keys are read up to Enter even once the text has ended or is full, so that the rest is not
  // taken as the answer to a later question. Of 300 keys typed, 255 are kept and 45 dropped.
  for (int key = keys.read_key(true); key != enter_key; key = keys.read_key(true)) {
    if (key == no_key) return false;
    if (key == 0) ended = true;
    if (!ended && reply.size() < reply_capacity) reply.push_back(static_cast<char>(key));
  }
  return true;
}

// The format question; stop when the operator answers n.
Answer ask_format(Dialogue& dialogue, bool& unformatted) {
  std::string question = "***** assuming ";
  question.append(unformatted ? "un" : "")
      .append("formated how does it look for continuing\n    (f)ormated/(n)o/(u)nformated/(Y)es ?");
  ask(dialogue.keys, dialogue.err, question);
  int key = dialogue.keys.read_key(true);
  dialogue.keys.answered();
  dialogue.err << '\n';
  // Any key not named here, Enter and y among them, keeps the assumption the question stated.
  // After n or a failed read the flag is left as it was.
  switch (key) {
    case no_key: return Answer::no_keys;
    case 'f':
    case 'F': unformatted = false; break;
    case 'n':
    case 'N': return Answer::stop;
    case 'u':
    case 'U': unformatted = true; break;
    default: break;
  }
  return Answer::go_on;
}

Answer ask_init_string(Dialogue& dialogue) {
  ask(dialogue.keys, dialogue.err, "Init string for your printer? (N/string<-asis)?");
  std::string reply;
  const bool read = read_reply(dialogue.keys, reply);
  dialogue.keys.answered();
  dialogue.err << '\n';
  // The failure is acted on only here, after answered() and the newline, so that both happen
  // whichever way the read went.
  if (!read) return Answer::no_keys;
  // Just a lone n declines: "no" is kept as a string to send.
  if (reply.empty() || reply == "n" || reply == "N") return Answer::go_on;
  dialogue.init_string = reply;
  return Answer::go_on;
}

}  // namespace

Answer ask_operator(Dialogue& dialogue, bool& unformatted) {
  if (dialogue.settings.skip_dialogue) return Answer::go_on;
  const Answer format = ask_format(dialogue, unformatted);
  // After n or failed keys the second question is not asked.
  if (format != Answer::go_on) return format;
  return ask_init_string(dialogue);
}

// An empty string returns before the destination is touched. The caller gets no result: a failed
// flush is only reported.
void send_init_string(Sink& destination, const std::string& init_string, std::ostream& err) {
  if (init_string.empty()) return;
  destination.write(init_string);
  if (!destination.flush()) err << "***** error sending string for printer\n";
}

}  // namespace flipwise
