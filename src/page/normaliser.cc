#include "page/normaliser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace flipwise {
namespace {

std::size_t effective_stop(int16_t tab_stop) {
  return static_cast<std::size_t>(tab_stop == 0 ? 8 : std::abs(static_cast<int>(tab_stop)));
}

// The spaces a tab at `column` writes: at least one, up to the next
// multiple of the stop. No division for a stop that is a power of two.
std::size_t tab_width(std::size_t column, std::size_t stop) {
  return stop - ((stop & (stop - 1)) == 0 ? column & (stop - 1) : column % stop);
}

// Trimmed and without a tab, what is kept of a line ends with a byte that
// is not a space, but for its first: it is blank only as nothing or a space.
bool blank_without_tabs(std::string_view piece, std::size_t kept) {
  return kept == 0 || (kept == 1 && piece[0] == ' ');
}

// True when bytes [from, to) of `text` are all spaces.
bool all_spaces(const char* from, const char* to) {
  return std::all_of(from, to, [](char c) { return c == ' '; });
}

// Expands the tabs of `text` (trimmed, no line feed) into `out`, which must
// have room for the longest result; each tab writes at least one space and
// stops at the next multiple of the stop. Returns the bytes written, and
// whether they are all spaces.
Measure expand_into(char* out, std::string_view text, std::size_t stop) {
  const char* in = text.data();
  const char* end = in + text.size();
  std::size_t column = 0;
  bool blank = true;
  while (in < end) {
    if (*in == '\t') {
      const std::size_t spaces = tab_width(column, stop);
      if (out) std::memset(out + column, ' ', spaces);
      column += spaces;
      ++in;
      continue;
    }
    const void* tab = std::memchr(in, '\t', static_cast<std::size_t>(end - in));
    const char* run_end = tab ? static_cast<const char*>(tab) : end;
    blank = blank && all_spaces(in, run_end);
    if (out) std::memcpy(out + column, in, static_cast<std::size_t>(run_end - in));
    column += static_cast<std::size_t>(run_end - in);
    in = run_end;
  }
  return {column, blank};
}

}  // namespace

std::size_t kept_length(std::string_view line) {
  std::size_t kept = line.size() - (!line.empty() && line.back() == '\n');
  while (kept > 1 && line[kept - 1] == ' ') --kept;
  return kept;
}

Measure normalise_into(std::string& line, std::string_view piece, int16_t tab_stop,
                       const Tabs& tabs) {
  const std::size_t kept = kept_length(piece);
  const std::string_view text = piece.substr(0, kept);  // trimming stops at a tab: all are kept
  if (!tabs.any()) {
    line.assign(text);
    line.push_back('\n');
    return {kept + 1, blank_without_tabs(piece, kept)};
  }
  const std::size_t stop = effective_stop(tab_stop);
  if (!tabs.elsewhere) {
    // Indentation alone: from column 0 each tab takes a whole stop.
    const std::size_t spaces = tabs.leading * stop, length = spaces + kept - tabs.leading;
    line.resize(length + 1);
    std::memset(line.data(), ' ', spaces);
    std::memcpy(line.data() + spaces, text.data() + tabs.leading, kept - tabs.leading);
    line[length] = '\n';
    return {length + 1, kept == tabs.leading};
  }
  const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
  line.resize(kept + count * (stop - 1) + 1);  // room for the longest it can be
  const Measure expanded = expand_into(line.data(), text, stop);
  line[expanded.length] = '\n';
  line.resize(expanded.length + 1);
  return {expanded.length + 1, expanded.blank};
}

void normalise_line(std::string& line, int16_t tab_stop, std::string& scratch) {
  scratch.swap(line);  // by value: short strings live inside the object
  normalise_into(line, scratch, tab_stop, find_tabs(scratch));
}

Measure measure_line(std::string_view piece, int16_t tab_stop, const Tabs& tabs) {
  const std::size_t kept = kept_length(piece);
  if (!tabs.any()) return {kept + 1, blank_without_tabs(piece, kept)};
  const std::size_t stop = effective_stop(tab_stop);
  // Indentation alone: what follows it ends with a byte that is neither a
  // space nor a tab.
  if (!tabs.elsewhere) return {tabs.leading * stop + kept - tabs.leading + 1, kept == tabs.leading};
  const Measure expanded = expand_into(nullptr, piece.substr(0, kept), stop);
  return {expanded.length + 1, expanded.blank};
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c == '\n') return true;
    if (c != ' ') return false;
  }
  return true;
}

}  // namespace flipwise
