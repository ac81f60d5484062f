/*
 * Compares two byte strings and, when they differ, describes the mismatch with a hex dump of each.
 * Both dumps begin at the same offset and show at most eight rows of 16 bytes.
 */
#include "bytes.h"

#include <cstdio>

namespace flipwise::testing {
namespace {

std::string hex_dump(std::string_view bytes, std::size_t from) {
  std::string out;
  for (std::size_t row = from; row < bytes.size() && row < from + 16 * 8; row += 16) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "  %06zx ", row);
    out.append(line, static_cast<std::size_t>(n));
    std::string shown;
    for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i) {
      auto c = static_cast<unsigned char>(bytes[i]);
      std::snprintf(line, sizeof line, " %02x", c);
      out += line;
      shown += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
    }
    // Three spaces for each missing byte keep the text column in line on a short last row.
    out += std::string(3 * (16 - shown.size()), ' ') + "  " + shown + "\n";
  }
  return out;
}

}  // namespace

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Rounded down to a row's start: a difference at byte 37 gives 32.
  std::size_t row = at - at % 16;
  return ::testing::AssertionFailure()
         << "first difference at byte " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\nexpected:\n"
         << hex_dump(expected, row) << "actual:\n"
         << hex_dump(actual, row);
}

}  // namespace flipwise::testing
