/*
 * Splices the page number into a template's text at its recorded marks.
 */
#include "page/info_template.h"

namespace flipwise {

void format_info_line(const InfoTemplate& info, int page_number, std::string& line) {
  const std::string number = std::to_string(page_number);
  line.clear();
  std::size_t from = 0;
  // Marks must ascend without overlapping, or `mark - from` wraps around.
  for (std::size_t mark : info.page_marks) {
    line.append(info.text, from, mark - from);
    line.append(number);
    from = mark + page_mark.size();
  }
  line.append(info.text, from);
}

}  // namespace flipwise
