#include "page/normaliser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "page/utf8.h"
#include "page/wide_copy.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {
namespace {

// Trimmed, what is kept of a line with no tab but its indentation ends
// with a byte that is not a space, but for its first: it is blank only as
// nothing, a space, or the indentation alone.
bool blank_without_expansion(std::string_view piece, std::size_t kept, const Tabs& tabs) {
  return kept == tabs.leading || (kept == 1 && piece[0] == ' ');
}

// With tabs, a line is blank when every byte it keeps is a space or a tab.
// Its first byte after the indentation mostly settles it.
bool blank_with_tabs(std::string_view piece, std::size_t kept, const Tabs& tabs) {
  if (tabs.leading >= kept) return true;
  if (piece[tabs.leading] != ' ') return false;
  std::size_t at = tabs.leading;
#ifdef __SSE2__
  const __m128i spaces = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  for (; at + 16 <= kept; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.data() + at));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(chunk, spaces), _mm_cmpeq_epi8(chunk, tab));
    if (_mm_movemask_epi8(blank) != 0xffff) return false;
  }
#endif
  return std::all_of(piece.begin() + static_cast<std::ptrdiff_t>(at),
                     piece.begin() + static_cast<std::ptrdiff_t>(kept),
                     [](char c) { return c == ' ' || c == '\t'; });
}

// Expands the tabs of the first `kept` bytes of `in` (no line feed among
// them) where the bits say they are, writing to `out` when there is one;
// each tab writes at least one space and stops at the next multiple of the
// stop. Returns the bytes the result has.
std::size_t expand(char* out, const char* in, std::size_t kept, const Tabs& tabs,
                   std::size_t stop) {
  const bool power_of_two = (stop & (stop - 1)) == 0;
  std::size_t column = 0, from = 0;
  for (std::size_t word = 0; word < 4; ++word) {
    for (std::uint64_t bits = tabs.where[word]; bits != 0; bits &= bits - 1) {
      const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (out) copy_wide(out + column, in + from, at - from);
      column += at - from;
      const std::size_t width = stop - (power_of_two ? column & (stop - 1) : column % stop);
      if (out) spaces_wide(out + column, width);
      column += width;
      from = at + 1;
    }
  }
  if (out) copy_wide(out + column, in + from, kept - from);
  return column + kept - from;
}

}  // namespace

std::size_t tab_columns(int16_t tab_stop) {
  return static_cast<std::size_t>(tab_stop == 0 ? 8 : std::abs(static_cast<int>(tab_stop)));
}

std::size_t trimmed_length(std::string_view line, std::size_t kept) {
#ifdef __SSE2__
  // A line of many trailing spaces (a blank one, say) is trimmed 16 bytes
  // at a time.
  if (kept > 17) {
    const __m128i spaces = _mm_set1_epi8(' ');
    for (; kept > 17; kept -= 16) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + kept - 16));
      const auto others =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces))) & 0xffffu;
      if (others != 0) return kept - 16 + 32 - static_cast<std::size_t>(__builtin_clz(others));
    }
  }
#endif
  while (kept > 1 && line[kept - 1] == ' ') --kept;
  return kept;
}

std::size_t normalised_room(std::string_view piece, std::size_t stop, const Tabs& tabs) {
  if (!tabs.any()) return piece.size() + 1 + normalise_slack;
  // No byte makes more than a stop: with a short one that bound is small
  // enough, and quicker than counting the tabs.
  if (stop <= 16) return piece.size() * stop + 1 + normalise_slack;
  std::size_t count = 0;
  for (std::uint64_t word : tabs.where)
    count += static_cast<std::size_t>(__builtin_popcountll(word));
  return piece.size() + count * (stop - 1) + 1 + normalise_slack;
}

Measure normalise_to(char* out, std::string_view piece, std::size_t stop, const Tabs& tabs) {
  const std::size_t kept = kept_length(piece);  // trimming stops at a tab: all are kept
  std::size_t length;
  bool blank;
  if (!tabs.elsewhere) {
    // No tab, or indentation alone: from column 0 each tab takes a whole
    // stop. One way for both, as lines of each kind come mixed.
    const std::size_t spaces = tabs.leading * stop;
    spaces_wide(out, spaces);
    copy_wide(out + spaces, piece.data() + tabs.leading, kept - tabs.leading);
    length = spaces + kept - tabs.leading;
    blank = blank_without_expansion(piece, kept, tabs);
  } else {
    length = expand(out, piece.data(), kept, tabs, stop);
    blank = blank_with_tabs(piece, kept, tabs);
  }
  out[length] = '\n';
  return {length + 1, blank};
}

void normalise_line(std::string& line, int16_t tab_stop, std::string& scratch) {
  scratch.assign(line).append(normalise_slack, '\0');
  const std::string_view piece(scratch.data(), line.size());
  const Tabs tabs = find_tabs(piece);
  const std::size_t stop = tab_columns(tab_stop);
  line.resize(normalised_room(piece, stop, tabs));
  line.resize(normalise_to(line.data(), piece, stop, tabs).length);
}

Measure measure_line(std::string_view piece, std::size_t stop, const Tabs& tabs) {
  const std::size_t kept = kept_length(piece);
  if (!tabs.elsewhere)
    return {tabs.leading * stop + kept - tabs.leading + 1,
            blank_without_expansion(piece, kept, tabs)};
  return {expand(nullptr, piece.data(), kept, tabs, stop) + 1, blank_with_tabs(piece, kept, tabs)};
}

Measure normalise_characters(std::string_view piece, std::size_t stop, std::string& line) {
  const std::string_view kept = piece.substr(0, kept_length(piece));
  line.clear();
  std::size_t column = 0;
  bool blank = true;
  for (std::size_t at = 0; at < kept.size();) {
    const std::size_t tab = kept.find('\t', at);
    const std::string_view text = kept.substr(at, tab == std::string_view::npos ? tab : tab - at);
    line.append(text);
    column += text_columns(text);
    blank = blank && text.find_first_not_of(' ') == std::string_view::npos;
    if (tab == std::string_view::npos) break;
    const std::size_t width = stop > 0 ? stop - column % stop : 1;  // tab_columns gives 1 or more
    line.append(width, ' ');
    column += width;
    at = tab + 1;
  }
  line.push_back('\n');
  return {line.size(), blank};
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c == '\n') return true;
    if (c != ' ') return false;
  }
  return true;
}

}  // namespace flipwise
