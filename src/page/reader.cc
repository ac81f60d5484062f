#include "page/reader.h"

#include "page/normaliser.h"

namespace flipwise {
namespace {

// Counters wrap at 16 bits, as the report's figures always have.
void add_one(int16_t& counter) { counter = static_cast<int16_t>(counter + 1); }

void note_first_text_line(ReaderState& state, FileStatistics& stats) {
  if (state.lead < stats.min_lead) stats.min_lead = state.lead;
  if (state.lead > stats.max_lead) stats.max_lead = state.lead;
  state.last_lead = state.lead;
  state.in_lead = false;
}

// `length` counts the line feed. Kept in unsigned 16-bit arithmetic: a
// negative width is never exceeded.
void note_line_length(std::size_t line_length, const Settings& settings, FileStatistics& stats) {
  auto length = static_cast<uint16_t>(line_length);
  if (length > static_cast<uint16_t>(stats.max_line_len))
    stats.max_line_len = static_cast<int16_t>(length - 1);
  if (static_cast<uint16_t>(length - 1) > static_cast<uint16_t>(settings.page_width))
    add_one(stats.over_width);
}

void end_page(ReaderState& state, FileStatistics& stats) {
  state.stored = static_cast<int16_t>(state.stored - state.trail);
  if (state.trail < stats.min_trail) stats.min_trail = state.trail;
  if (state.trail > stats.max_trail) stats.max_trail = state.trail;
  if (state.stored > stats.max_lines) {
    stats.max_lines = state.stored;
    stats.max_lines_count = 1;
  } else if (state.stored == stats.max_lines) {
    add_one(stats.max_lines_count);
  }
  if (state.stored < stats.min_lines) stats.min_lines = state.stored;
  state.last_lines = state.stored;
  if (state.in_lead) state.last_lead = state.lead;
  state.in_lead = true;
  state.stored = state.lead = state.trail = 0;
}

// A line without a form feed, or one whose leading form feed was dropped,
// given by its normalised length (line feed included) and blankness.
void take_ordinary_line(Reader& reader, std::size_t length, bool blank, const Settings& settings) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  note_line_length(length, settings, reader.stats);
  if (blank) {
    if (state.in_lead) {
      add_one(state.lead);
    } else {
      add_one(state.stored);
      add_one(state.trail);
    }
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

// Cuts `line` at its form feed at `ff`: the text after it is carried to the
// next page, the text before it is this page's last line.
void take_form_feed_line(Reader& reader, std::string& line, std::size_t ff,
                         const Settings& settings) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  if (line.size() == 1) return;  // a bare form feed
  if (ff + 2 == line.size() && line.back() == '\n') {
    line[ff] = ' ';
  } else {
    reader.carry.text.assign(line, ff + 1);
    state.carry_pending = true;
    line.resize(ff);
    line.push_back('\n');
  }
  if (is_blank_line(line)) return;
  if (state.in_lead) note_first_text_line(state, reader.stats);
  add_one(state.stored);
  state.trail = 0;
  note_line_length(line.size(), settings, reader.stats);
}

// A run of empty lines, as `count` ordinary blank lines: their length
// changes no statistic.
void take_empty_lines(Reader& reader, std::size_t count) {
  ReaderState& state = reader.state;
  state.limit_break = false;
  const auto n = static_cast<int16_t>(count);
  if (state.in_lead) {
    state.lead = static_cast<int16_t>(state.lead + n);
    return;
  }
  if (reader.keep_lines)
    for (int i = 0; i < n; ++i) reader.page.slot(state.stored + i).assign(1, '\n');
  state.stored = static_cast<int16_t>(state.stored + n);
  state.trail = static_cast<int16_t>(state.trail + n);
}

// How the next input line was taken.
struct InputLine {
  bool copied = true;     // it is in the slot, normalised
  bool form_feed = true;  // it may hold a form feed
  Measure measure = {};   // its normalised length, and whether it is blank
};

// Gets the next line into `line`, normalised. Returns false at the end of
// the input. A line the page does not keep (any in the analysis, a blank
// one above the page's text) is measured where it lies instead: `line` is
// left alone and `taken` describes it.
bool next_input_line(Reader& reader, LineSource& input, const Settings& settings, std::string& line,
                     InputLine& taken) {
  if (reader.state.carry_pending) {
    reader.state.carry_pending = false;
    taken.measure =
        normalise_into(line, reader.carry.text, settings.tab_stop, find_tabs(reader.carry.text));
    return true;
  }
  std::string_view piece;
  if (!input.next_view(piece)) return false;
  taken.form_feed = input.has_form_feed();
  if (!taken.form_feed && (!reader.keep_lines || reader.state.in_lead)) {
    taken.measure = measure_line(piece, settings.tab_stop, input.tabs());
    taken.copied = reader.keep_lines && !taken.measure.blank;
    if (!taken.copied) return true;
  }
  taken.measure = normalise_into(line, piece, settings.tab_stop, input.tabs());
  return true;
}

}  // namespace

bool read_page(Reader& reader, LineSource& input, const Settings& settings, int limit) {
  ReaderState& state = reader.state;
  bool more = true;
  for (;;) {
    const int room = limit - (state.stored + state.lead);
    if (!state.carry_pending) {
      if (const std::size_t run =
              input.skip_empty_lines(room > 1 ? static_cast<std::size_t>(room) : 1)) {
        take_empty_lines(reader, run);
        if (static_cast<int>(run) < room) continue;
        state.limit_break = true;
        break;
      }
    }
    std::string& line = reader.page.slot(state.stored);
    InputLine taken;
    if (!next_input_line(reader, input, settings, line, taken)) {
      more = false;
      break;
    }
    if (taken.copied) {
      std::size_t ff = taken.form_feed ? line.find('\f') : std::string::npos;
      if (ff != std::string::npos) {
        add_one(reader.stats.ff_count);
        if (ff == 0 && state.limit_break) {
          // The page break this form feed asks for was made by the limit.
          line.erase(0, 1);
          taken.measure = {line.size(), is_blank_line(line)};
        } else {
          take_form_feed_line(reader, line, ff, settings);
          break;
        }
      }
    }
    take_ordinary_line(reader, taken.measure.length, taken.measure.blank, settings);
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
