#include "page/normaliser.h"

#include <cstdlib>
#include <cstring>

namespace flipwise {
namespace {

void remove_trailing_blanks(std::string& line) {
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const std::size_t kept = kept_length(line);
  if (kept + 1 == line.size()) return;
  line.resize(kept);
  line.push_back('\n');
}

// Each tab writes at least one space and stops at the next multiple of the
// stop. Columns and the stop are int so that -32768 has an absolute value.
void expand_tabs(std::string& line, int16_t tab_stop, std::string& scratch) {
  const void* first = std::memchr(line.data(), '\t', line.size());
  if (!first) return;
  const auto before = static_cast<std::size_t>(static_cast<const char*>(first) - line.data());
  const auto stop =
      static_cast<std::size_t>(tab_stop == 0 ? 8 : std::abs(static_cast<int>(tab_stop)));
  scratch.swap(line);  // by value: short strings live inside the object
  line.assign(scratch.data(), before);
  const char* tab = scratch.data() + before;
  const char* end = scratch.data() + scratch.size();
  while (tab) {
    line.append(stop - line.size() % stop, ' ');
    const char* from = tab + 1;
    tab = static_cast<const char*>(std::memchr(from, '\t', static_cast<std::size_t>(end - from)));
    line.append(from, static_cast<std::size_t>((tab ? tab : end) - from));
  }
}

}  // namespace

std::size_t kept_length(std::string_view line) {
  std::size_t kept = line.size() - (!line.empty() && line.back() == '\n');
  while (kept > 1 && line[kept - 1] == ' ') --kept;
  return kept;
}

void normalise_line(std::string& line, int16_t tab_stop, std::string& scratch, bool plain) {
  remove_trailing_blanks(line);
  if (!plain) expand_tabs(line, tab_stop, scratch);
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c == '\n') return true;
    if (c != ' ') return false;
  }
  return true;
}

}  // namespace flipwise
