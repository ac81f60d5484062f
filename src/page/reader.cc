#include "page/reader.h"

#include <algorithm>

#include "page/normaliser.h"
#include "page/utf8.h"

namespace flipwise {

void PageBuffer::grow(std::size_t bytes) {
  const std::size_t size = std::max(bytes, capacity * 2);
  std::unique_ptr<char[]> larger(new char[size]());  // the slack is read, so set
  if (capacity > 0) std::memcpy(larger.get(), text.get(), capacity);
  text = std::move(larger);
  capacity = size;
}

namespace {

// The page's own counters stay below its limit, a 16-bit setting.
void add_one(int16_t& counter) { counter = static_cast<int16_t>(counter + 1); }

void note_first_text_line(ReaderState& state, FileStatistics& stats) {
  if (state.lead < stats.min_lead) stats.min_lead = state.lead;
  if (state.lead > stats.max_lead) stats.max_lead = state.lead;
  state.last_lead = state.lead;
  state.in_lead = false;
}

// Notes `count` lines of `line_length` bytes, the line feed counted. The
// width is taken as unsigned 16 bits: a negative one is beyond any line a
// printer takes.
void note_line_lengths(std::size_t line_length, std::size_t count, const Settings& settings,
                       FileStatistics& stats) {
  if (count == 0) return;
  stats.lines += static_cast<int64_t>(count);
  stats.bytes += static_cast<int64_t>(line_length * count);
  const auto length = static_cast<int64_t>(line_length) - 1;
  if (length > stats.max_line_len) stats.max_line_len = length;
  // Added without a test: lines over the width come mixed with the others.
  const bool over = length > int64_t{static_cast<uint16_t>(settings.page_width)};
  stats.over_width += over ? static_cast<int64_t>(count) : 0;
}

void note_line_length(std::size_t length, const Settings& settings, FileStatistics& stats) {
  note_line_lengths(length, 1, settings, stats);
}

// Counts `count` blank lines: above the page's text, or stored after it.
void count_blank_lines(ReaderState& state, std::size_t count) {
  const auto n = static_cast<int16_t>(count);
  if (state.in_lead) {
    state.lead = static_cast<int16_t>(state.lead + n);
    return;
  }
  state.stored = static_cast<int16_t>(state.stored + n);
  state.trail = static_cast<int16_t>(state.trail + n);
}

void end_page(ReaderState& state, FileStatistics& stats) {
  state.stored = static_cast<int16_t>(state.stored - state.trail);
  if (state.trail < stats.min_trail) stats.min_trail = state.trail;
  if (state.trail > stats.max_trail) stats.max_trail = state.trail;
  if (state.stored > stats.max_lines) {
    stats.max_lines = state.stored;
    stats.max_lines_count = 1;
  } else if (state.stored == stats.max_lines) {
    ++stats.max_lines_count;
  }
  if (state.stored < stats.min_lines) stats.min_lines = state.stored;
  state.last_lines = state.stored;
  if (state.in_lead) state.last_lead = state.lead;
  state.in_lead = true;
  state.stored = state.lead = state.trail = 0;
}

// The length a line of the page counts as in the statistics, its line feed
// included: its bytes, or its characters' columns when they are counted.
[[gnu::noinline]] std::size_t columns_counted(std::string_view text, std::size_t bytes) {
  return text_columns(text.substr(0, bytes - 1)) + 1;
}
std::size_t counted_length(const Settings& settings, std::string_view text, std::size_t bytes) {
  if (settings.count_characters) [[unlikely]]
    return columns_counted(text, bytes);
  return bytes;
}

// A line without a form feed, or one whose leading form feed was dropped,
// given by its normalised length (line feed included) and blankness.
void take_ordinary_line(Reader& reader, std::size_t length, bool blank, const Settings& settings) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  note_line_length(length, settings, reader.stats);
  if (blank) {
    count_blank_lines(state, 1);
    return;
  }
  if (state.in_lead) {
    note_first_text_line(state, reader.stats);
    state.stored = 1;
  } else {
    add_one(state.stored);
  }
  state.trail = 0;
}

// Cuts `line` (normalised, the untaken rest of reader.cut.line) at its form
// feed at `ff`: the text after it is carried to the next page, the text
// before it is this page's last line. A form feed that ends the line
// becomes a space, and nothing is carried.
void take_form_feed_line(Reader& reader, std::string_view line, std::size_t ff,
                         const Settings& settings) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  const bool ends_line = ff + 2 == line.size();
  if (!ends_line) {
    reader.cut.from += ff + 1;
    state.carry_pending = true;
  }
  const std::string_view text = line.substr(0, ff);
  if (is_blank_line(text)) return;
  if (reader.keep_lines) {
    const std::string_view end = ends_line ? " \n" : "\n";
    char* out = reader.page.begin_line(state.stored, text.size() + end.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), end.data(), end.size());
    reader.page.end_line(state.stored, text.size() + end.size());
  }
  if (state.in_lead) note_first_text_line(state, reader.stats);
  add_one(state.stored);
  state.trail = 0;
  note_line_length(counted_length(settings, line, text.size() + (ends_line ? 2 : 1)), settings,
                   reader.stats);
}

// A run of empty lines, as `count` ordinary blank lines: their length
// changes no statistic.
void take_empty_lines(Reader& reader, std::size_t count) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  if (!state.in_lead && reader.keep_lines) {
    std::memset(reader.page.begin_line(state.stored, count), '\n', count);
    for (std::size_t i = 0; i < count; ++i)
      reader.page.end_line(state.stored + static_cast<int>(i), 1);
  }
  count_blank_lines(state, count);
}

// Lines of only spaces where no line is stored (all in the analysis, those
// above a page's text), taken as a run: each is " " or nothing once
// normalised, and blank.
void take_blank_run(Reader& reader, const LineSource::BlankRun& run, const Settings& settings) {
  reader.state.limit_break = false;
  note_line_lengths(2, run.spaced, settings, reader.stats);  // an empty one changes none
  count_blank_lines(reader.state, run.lines);
}

// What a run of plain lines adds to the statistics.
struct PlainRun {
  int lines = 0;
  int64_t bytes = 0;
  int64_t longest = 0;
  int64_t over = 0;
};

// Plain lines taken as a run: each is an ordinary line that is not blank.
void take_plain_run(Reader& reader, const PlainRun& run) {
  ReaderState& state = reader.state;
  FileStatistics& stats = reader.stats;
  state.limit_break = false;
  stats.lines += run.lines;
  stats.bytes += run.bytes;
  stats.max_line_len = std::max(stats.max_line_len, run.longest);
  stats.over_width += run.over;
  if (state.in_lead) {
    note_first_text_line(state, stats);
    state.stored = 0;
  }
  state.stored = static_cast<int16_t>(state.stored + run.lines);
  state.trail = 0;
}

// Writes the normalised form of a plain line (see LineSource::next_plain)
// into the page's slot `index`.
void store_plain_line(PageBuffer& page, int index, std::string_view line, std::size_t leading,
                      std::size_t stop, std::size_t normalised) {
  char* out = page.begin_line(index, normalised + 1);
  const std::size_t indent = leading * stop;
  if (leading > 0) spaces_wide(out, indent);
  copy_wide(out + indent, line.data() + leading, line.size() - leading + 1);
  page.end_line(index, normalised + 1);
}

// Takes the plain lines that come next in a run, where characters are not
// counted; true when they fill the page. Above the page's text, where a
// line would be stored, the reader's own steps take it.
bool take_plain_lines(Reader& reader, LineSource& input, const Settings& settings, std::size_t stop,
                      int limit) {
  ReaderState& state = reader.state;
  const int room = limit - (state.stored + state.lead);
  if (settings.count_characters || room <= 0 || state.carry_pending ||
      !reader.cut.unfinished.empty() || (reader.keep_lines && state.in_lead))
    return false;
  const int64_t width = static_cast<uint16_t>(settings.page_width);
  PlainRun run;
  std::string_view line;
  std::size_t leading = 0;
  while (run.lines < room && input.next_plain(line, leading)) {
    const std::size_t normalised = leading * stop + line.size() - leading;
    if (reader.keep_lines)
      store_plain_line(reader.page, state.stored + run.lines, line, leading, stop, normalised);
    ++run.lines;
    run.bytes += static_cast<int64_t>(normalised) + 1;
    run.longest = std::max(run.longest, static_cast<int64_t>(normalised));
    run.over += static_cast<int64_t>(normalised) > width;
  }
  if (run.lines == 0) return false;
  take_plain_run(reader, run);
  return state.stored + state.lead >= limit;
}

// Trims the trailing blanks of the text not yet taken of `cut` (which ends
// with its line feed), as the normaliser does a line: a rest of blanks
// alone becomes one space. Once a line is trimmed, its later rests end
// as it does, so each line is trimmed at its first form feed only.
void trim_carried_text(CutBuffer& cut) {
  if (cut.end_trimmed) return;
  cut.end_trimmed = true;
  const std::string_view rest = std::string_view(cut.line).substr(cut.from);
  const std::size_t kept = kept_length(rest);
  if (kept + 1 == rest.size()) return;  // the usual case: no blank before the line feed
  cut.line.resize(cut.from + kept);
  cut.line.push_back('\n');
}

// How the next input line was taken.
struct InputLine {
  bool cut = false;             // it may hold a form feed: it is in reader.cut.line
  Measure measure = {};         // its normalised length, and whether it is blank
  std::string_view piece = {};  // as it came, when it held no form feed
};

// The next piece as characters: a character cut by the end of a piece is
// joined to the next, and the piece normalised by its characters' columns
// into reader.cut.line. Slower than bytes, but only -mpdf counts them:
// kept out of line, so that the bytes' path stays as small as it was.
[[gnu::noinline]] bool next_characters(Reader& reader, LineSource& input, std::size_t stop,
                                       InputLine& taken) {
  CutBuffer& cut = reader.cut;
  std::string piece;
  const bool more = input.next_line(piece);
  if (!more && cut.unfinished.empty()) return false;
  std::string text = std::move(cut.unfinished);
  text.append(piece);
  cut.unfinished.clear();
  if (more && text.back() != '\n') {
    const std::size_t tail = unfinished_tail(text);
    cut.unfinished.assign(text, text.size() - tail, tail);
    text.erase(text.size() - tail);
  }
  taken = {true, normalise_characters(text, stop, cut.line)};
  cut.from = 0;
  cut.end_trimmed = false;
  return true;
}

// Gets the next line, normalised, into the page's next slot or, when it
// may hold a form feed, into reader.cut.line. Returns false at the end of
// the input. A line the page does not keep (any in the analysis, a blank
// one above the page's text) is only measured, where it lies.
bool next_input_line(Reader& reader, LineSource& input, const Settings& settings, std::size_t stop,
                     InputLine& taken) {
  CutBuffer& cut = reader.cut;
  if (reader.state.carry_pending) {
    // The text after a form feed had its tabs expanded with the whole
    // line, but the blanks a tab left at its end are trailing blanks now.
    reader.state.carry_pending = false;
    trim_carried_text(cut);
    const std::string_view rest = std::string_view(cut.line).substr(cut.from);
    taken = {true, {rest.size(), is_blank_line(rest)}};
    return true;
  }
  if (settings.count_characters) [[unlikely]]
    return next_characters(reader, input, stop, taken);
  std::string_view piece;
  if (!input.next_view(piece)) return false;
  const Tabs& tabs = input.tabs();
  taken.piece = piece;
  if (input.has_form_feed()) {
    cut.line.resize(normalised_room(piece, stop, tabs));
    taken = {true, normalise_to(cut.line.data(), piece, stop, tabs)};
    cut.line.resize(taken.measure.length);
    cut.from = 0;
    cut.end_trimmed = false;
    return true;
  }
  if (!reader.keep_lines || reader.state.in_lead) {
    taken.measure = measure_line(piece, stop, tabs);
    if (!reader.keep_lines || taken.measure.blank) return true;
  }
  const int index = reader.state.stored;
  char* out = reader.page.begin_line(
      index, stop <= 16 ? room_for_any_piece : normalised_room(piece, stop, tabs));
  taken.measure = normalise_to(out, piece, stop, tabs);
  reader.page.end_line(index, taken.measure.length);
  return true;
}

// Takes the copies of the blank line just taken that come next, as many
// as the page has room for, at once: a file of blank lines that are not
// empty (only tabs, say) is read a run at a time, not a line at a time.
void take_repeats(Reader& reader, LineSource& input, const InputLine& taken,
                  const Settings& settings, int limit) {
  ReaderState& state = reader.state;
  const int room = limit - (state.stored + state.lead);
  if (room <= 0 || taken.piece.empty() || taken.piece.back() != '\n') return;
  const std::size_t count = input.skip_repeats(taken.piece, static_cast<std::size_t>(room));
  note_line_lengths(taken.measure.length, count, settings, reader.stats);
  if (!state.in_lead && reader.keep_lines) {
    // The line was stored last, so its copies go right behind it.
    const std::size_t length = reader.page.line(state.stored - 1).size();
    char* out = reader.page.begin_line(state.stored, count * length);
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(out + i * length, out - length, length);
      reader.page.end_line(state.stored + static_cast<int>(i), length);
    }
  }
  count_blank_lines(state, count);
}

// After a blank line, what follows it at once, as runs: its copies, and
// lines of only spaces where no line is stored. Files of blank lines are
// read a run at a time; text, which seldom has a blank line, pays nothing.
[[gnu::noinline]] void take_blanks_after(Reader& reader, LineSource& input, const InputLine& taken,
                                         const Settings& settings, int limit) {
  take_repeats(reader, input, taken, settings, limit);
  ReaderState& state = reader.state;
  // Lines of spaces follow lines of spaces; after one with a tab, the look
  // would mostly be wasted.
  if (state.carry_pending || (reader.keep_lines && !state.in_lead) || input.tabs().any()) return;
  const int room = limit - (state.stored + state.lead);
  if (room <= 0) return;
  const LineSource::BlankRun run = input.skip_blank_lines(static_cast<std::size_t>(room));
  if (run.lines > 0) take_blank_run(reader, run, settings);
}

}  // namespace

[[gnu::flatten]] bool read_page(Reader& reader, LineSource& input, const Settings& settings,
                                int limit) {
  ReaderState& state = reader.state;
  const std::size_t stop = tab_columns(settings.tab_stop);
  bool more = true;
  for (;;) {
    if (take_plain_lines(reader, input, settings, stop, limit)) {
      state.limit_break = true;
      break;
    }
    const int room = limit - (state.stored + state.lead);
    if (!state.carry_pending && reader.cut.unfinished.empty()) {
      if (const std::size_t run =
              input.skip_empty_lines(room > 1 ? static_cast<std::size_t>(room) : 1)) {
        take_empty_lines(reader, run);
        if (static_cast<int>(run) < room) continue;
        state.limit_break = true;
        break;
      }
    }
    InputLine taken;
    if (!next_input_line(reader, input, settings, stop, taken)) {
      more = false;
      break;
    }
    if (taken.cut) {
      std::string_view line = std::string_view(reader.cut.line).substr(reader.cut.from);
      const std::size_t ff = line.find('\f');
      if (ff != std::string_view::npos) {
        ++reader.stats.ff_count;
        if (ff == 0 && state.limit_break) {
          // The page break this form feed asks for was made by the limit.
          line.remove_prefix(1);
          taken.measure = {line.size(), is_blank_line(line)};
        } else {
          take_form_feed_line(reader, line, ff, settings);
          break;
        }
      }
      // In the analysis no line is stored, so there is no slot to write.
      if (reader.keep_lines) reader.page.set_line(state.stored, line);
      taken.measure.length = counted_length(settings, line, taken.measure.length);
    }
    take_ordinary_line(reader, taken.measure.length, taken.measure.blank, settings);
    if (taken.measure.blank && !taken.cut) take_blanks_after(reader, input, taken, settings, limit);
    if (state.stored + state.lead >= limit) {
      state.limit_break = true;
      break;
    }
  }
  end_page(state, reader.stats);
  return more;
}

void start_pass(ReaderState& state) { state = ReaderState{}; }

}  // namespace flipwise
