// Making an input line ready for page assembly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page/line_source.h"
#include "page/wide_copy.h"

namespace flipwise {

// Rewrites `line` in place: ends it with exactly one line feed (appending one
// when the piece arrived without), removes the spaces before that line feed
// but never the line's first character, then expands tabs to `tab_stop`
// columns. Blanks go before tabs are expanded, so trailing tabs stay as
// spaces. A negative stop acts like its absolute value; 0 acts like 8.
// `scratch` is reused for the copy the expansion works from. Lines of more
// than 256 bytes have their tabs expanded only in the first 256.
void normalise_line(std::string& line, int16_t tab_stop, std::string& scratch);

// A line once normalised: its length, line feed included, and whether it
// is blank.
struct Measure {
  std::size_t length;
  bool blank;
};

// The columns a tab stop setting means: a negative stop acts like its
// absolute value, 0 like 8. The functions below take this.
std::size_t tab_columns(int16_t tab_stop);

// Bytes that normalise_to may write past the end of what it makes.
constexpr std::size_t normalise_slack = wide_slack;

// The room normalise_to needs for `piece` (its tabs where `tabs` says),
// the slack included. With stops of up to 16 columns, any piece fits in
// room_for_any_piece.
constexpr std::size_t room_for_any_piece = 256 * 16 + 1 + normalise_slack;
std::size_t normalised_room(std::string_view piece, std::size_t stop, const Tabs& tabs);

// Writes the normalised form of `piece` (at most 256 bytes, its tabs where
// `tabs` says) at `out`, which has normalised_room() bytes, as
// normalise_line would leave a copy of it, and says what it is. Copies in
// whole 16-byte steps: the wide_slack bytes after `piece` must be readable.
Measure normalise_to(char* out, std::string_view piece, std::size_t stop, const Tabs& tabs);

// What `piece` (with or without its line feed, holding no form feed, its
// tabs where `tabs` says) is once normalised, worked out where it lies,
// without a copy.
Measure measure_line(std::string_view piece, std::size_t stop, const Tabs& tabs);

// How many of the first `kept` bytes of `line` stay once its trailing
// blanks are removed, the last of them a blank: never its first character.
std::size_t trimmed_length(std::string_view line, std::size_t kept);

// How many bytes of `line` (a piece, with or without its line feed) stay
// once its trailing blanks are removed: never its first character.
inline std::size_t kept_length(std::string_view line) {
  const std::size_t kept = line.size() - (!line.empty() && line.back() == '\n');
  return kept > 1 && line[kept - 1] == ' ' ? trimmed_length(line, kept) : kept;  // mostly no blank
}

// The same as normalise_line, for UTF-8 text whose columns are counted in
// characters (wide ones two): writes the normalised `piece` into `line`.
Measure normalise_characters(std::string_view piece, std::size_t stop, std::string& line);

// True when every byte before the first line feed (or the end) is a space.
bool is_blank_line(std::string_view line);

}  // namespace flipwise
