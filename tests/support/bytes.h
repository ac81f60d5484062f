// Byte-exact comparison for tests, and small pieces to build expected bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace flipwise::testing {

// Succeeds when both are equal; otherwise shows both as hex dumps from the
// first differing line, so the failing byte is visible at once.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

inline std::string margin(int spaces) { return std::string(spaces > 0 ? spaces : 0, ' '); }
// A printed line: margin, text, CR LF.
inline std::string printed(int spaces, std::string_view text) {
  return margin(spaces) + std::string(text) + "\r\n";
}
// A printed line at the form-feed position: margin, text, CR FF.
inline std::string printed_last(int spaces, std::string_view text) {
  return margin(spaces) + std::string(text) + "\r\f";
}
// `count` printed blank lines.
inline std::string blanks(int spaces, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += printed(spaces, "");
  return out;
}
// A text of `count` lines, "line 0" to "line count-1": a file too long to
// read or print at once.
inline std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append("line ").append(std::to_string(i)).append("\n");
  return text;
}
// The page end of a sheet that was not filled.
inline std::string sheet_end(int spaces) { return margin(spaces) + "\r\f"; }
// How many times `part` stands in `text`.
inline std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace flipwise::testing
