// The composed info line, and the line it gives for a page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace flipwise {

// The text of a page-number item, and where in it the number goes.
inline constexpr std::string_view page_item = " Page %d ";
inline constexpr std::string_view page_mark = "%d";
inline constexpr std::size_t page_mark_offset = page_item.find(page_mark);

// The info line as composed for a job. `text` is what the report shows, with
// " Page %d " for each page item; `page_marks` are the offsets of those "%d"
// marks. Every other byte, a '%' from a file name included, is literal.
struct InfoTemplate {
  std::string text;
  std::vector<std::size_t> page_marks;
};

// Puts into `line` the info line for `page_number`: the template with the
// number, in plain decimal, in place of each page item's mark.
void format_info_line(const InfoTemplate& info, int page_number, std::string& line);

}  // namespace flipwise
