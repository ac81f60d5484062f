/*
 * Turns the info letters into one line of text with the places of the page numbers noted, and
 * masks control characters in text to be shown.
 */
#include "job/info_line.h"

#include <cctype>

namespace flipwise {

void compose_info_line(InfoTemplate& info, const Settings& settings, std::string_view input_name,
                       std::string_view run_time, std::ostream& err) {
  std::string& text = info.text;
  for (char letter : settings.info_definition) {
    switch (std::tolower(static_cast<unsigned char>(letter))) {
      case 'f': text.append(" ").append(input_name); break;
      case 'i': text.append(" ").append(settings.info_text); break;
      case 'p':
        // Taken before the append: with 10 characters already there, the mark is 10 +
        // page_mark_offset.
        info.page_marks.push_back(text.size() + page_mark_offset);
        text.append(page_item);
        break;
      case 't': text.append(" ").append(run_time); break;
      default: err << " ***** Unknown info line paramater-> " << letter << '\n'; break;
    }
  }
  text.push_back('\n');
}

std::string controls_shown(std::string_view text) {
  std::string shown(text);
  // Without the cast, bytes from 128 up could count as negative and become '?'.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return shown;
}

}  // namespace flipwise
