#include "page/normaliser.h"

#include <cstdlib>

namespace flipwise {
namespace {

void remove_trailing_blanks(std::string& line) {
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::size_t kept = line.size() - 1;
  while (kept > 1 && line[kept - 1] == ' ') --kept;
  if (kept + 1 == line.size()) return;
  line.resize(kept);
  line.push_back('\n');
}

// Each tab writes at least one space and stops at the next multiple of the
// stop. Columns and the stop are int so that -32768 has an absolute value.
void expand_tabs(std::string& line, int16_t tab_stop, std::string& scratch) {
  if (line.find('\t') == std::string::npos) return;
  int stop = tab_stop == 0 ? 8 : std::abs(static_cast<int>(tab_stop));
  scratch.assign(line);
  line.clear();
  std::size_t column = 0;
  for (char c : scratch) {
    if (c == '\t') {
      std::size_t blanks = static_cast<std::size_t>(stop) - column % static_cast<std::size_t>(stop);
      line.append(blanks, ' ');
      column += blanks;
    } else {
      line.push_back(c);
      ++column;
    }
  }
}

}  // namespace

void normalise_line(std::string& line, int16_t tab_stop, std::string& scratch) {
  remove_trailing_blanks(line);
  expand_tabs(line, tab_stop, scratch);
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c == '\n') return true;
    if (c != ' ') return false;
  }
  return true;
}

}  // namespace flipwise
