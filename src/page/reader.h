// Assembling the next page of the input, and the file statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/line_source.h"
#include "page/settings.h"
#include "page/wide_copy.h"

namespace flipwise {

// The page being assembled: line i, ending with a line feed, is bytes
// [ends[i - 1], ends[i]) of one text, so that a page is laid out in one
// block. Line i is written only after lines 0 .. i - 1, and writing it
// drops any that were after it. The wide_slack bytes after any line can be read,
// so that lines can be copied in 16-byte steps. The storage is kept
// between pages and grows to whatever the page limit asks for.
struct PageBuffer {
  static constexpr std::size_t slack = wide_slack;

  std::unique_ptr<char[]> text;
  std::size_t capacity = 0;
  std::vector<std::size_t> ends;

  std::size_t start(int index) const {
    return index == 0 ? 0 : ends[static_cast<std::size_t>(index) - 1];
  }
  // Where line `index` is to be written, with room for `bytes`.
  char* begin_line(int index, std::size_t bytes) {
    const std::size_t at = start(index);
    if (at + bytes + slack > capacity) grow(at + bytes + slack);
    return text.get() + at;
  }
  // Ends line `index`, `length` bytes long.
  void end_line(int index, std::size_t length) {
    const auto i = static_cast<std::size_t>(index);
    if (i >= ends.size()) ends.resize(i + 1);
    ends[i] = start(index) + length;
  }
  void set_line(int index, std::string_view line) {
    if (!line.empty()) std::memcpy(begin_line(index, line.size()), line.data(), line.size());
    end_line(index, line.size());
  }
  std::string_view line(int index) const {
    const std::size_t at = start(index);
    return {text.get() + at, ends[static_cast<std::size_t>(index)] - at};
  }
  void grow(std::size_t bytes);
};

// A line that holds a form feed, cut there: the text after each form feed
// is the next input line, carried to the next page.
struct CutBuffer {
  std::string line;          // normalised, ending with a line feed
  std::size_t from = 0;      // where the text not yet taken begins
  bool end_trimmed = false;  // the blanks a tab left at its end are gone
  // With characters counted: the start of a character the last piece cut,
  // to be joined to the next piece.
  std::string unfinished;
};

struct ReaderState {
  int16_t stored = 0;  // lines stored for this page; the next line's slot
  int16_t lead = 0;    // blank lines before the page's first text line
  int16_t trail = 0;   // blank lines since the last text line (stored)
  bool in_lead = true;
  bool carry_pending = false;
  bool limit_break = false;  // the last page ended by reaching its limit
  int16_t last_lines = 0;    // the page just finished: lines, bottom blanks dropped
  int16_t last_lead = 0;     // the page just finished: top blank lines
};

// Kept whole: a long file has more pages, form feeds and lines of one
// length than 16 bits hold, and a tab-expanded line can be longer.
struct FileStatistics {
  int64_t ff_count = 0;
  int64_t max_line_len = 0;
  int64_t over_width = 0;
  int64_t min_lead = 256;  // stays 256 when no page had a text line
  int64_t max_lead = 0;
  int64_t min_trail = 32767;  // every page lowers these two
  int64_t max_trail = 0;
  int64_t min_lines = 32767;
  int64_t max_lines = 0;
  int64_t max_lines_count = 0;
  // Every line read, blank ones too, and their bytes (line feeds counted):
  // what the printed pages come to, about.
  int64_t lines = 0;
  int64_t bytes = 0;

  bool operator==(const FileStatistics&) const = default;
};

// The reader's records for one job.
struct Reader {
  ReaderState state;
  FileStatistics stats;
  PageBuffer page;
  CutBuffer cut;
  // False while only the statistics are wanted (the analysis): plain lines
  // are then counted without being stored.
  bool keep_lines = true;
};

// Reads the next page into `reader.page`. A page ends at a form feed, when
// its top blank, stored and bottom blank lines reach `limit`, or at the end
// of the input. Returns true when more input may follow, false at the end;
// either way slots 0 .. last_lines - 1 and last_lead describe the page just
// finished (after false, the final and possibly empty page).
bool read_page(Reader& reader, LineSource& input, const Settings& settings, int limit);

// Makes the reader start a pass from scratch; the statistics go on.
void start_pass(ReaderState& state);

}  // namespace flipwise
