#include "expected_layout.h"

#include <algorithm>

namespace flipwise::fuzzing {
namespace {

// A sheet as a list of positions from its top; each text is one printed
// line, ending with its line feed.
struct Sheet {
  int margin;
  int form_feed_position;
  std::string bytes;
  int at = 0;

  void line(const std::string& text) {
    bytes.append(static_cast<std::size_t>(std::max(margin, 0)), ' ');
    bytes.append(text, 0, text.size() - 1);
    bytes += '\r';
    bytes += at == form_feed_position ? '\f' : '\n';
    ++at;
  }
};

}  // namespace

int expected_first_pass_limit(const Settings& s, bool unformatted) {
  if (!unformatted) return s.form_length;
  return s.page_length - (s.info_on_top ? 1 : 0) - (s.info_on_bottom ? 1 : 0);
}

std::string expected_sheet(const Settings& s, const InfoTemplate& info, const Page& page,
                           int number, bool front) {
  const int top = s.top_margin, length = s.page_length;
  const int count = static_cast<int>(page.lines.size());
  const int bottom_info = s.info_on_bottom ? 1 : 0;
  Sheet sheet{front ? s.odd_left_margin : s.even_left_margin, top + length - 1, {}};
  std::string info_line;
  format_info_line(info, number, info_line);

  // The top area: the top margin and the page's own blank lines, as far as
  // the page's lines and a bottom info line leave room on the sheet.
  int area = 0;
  if (count < length + top)
    area = std::max(0, std::min(page.lead + top, length + top - count - bottom_info));
  // A top info line stands at the position just below the top margin, when
  // the page leaves room for it; the area always reaches that far then. An
  // empty page shows it only where its own top blank lines reach it.
  const bool top_info = s.info_on_top && count < length && top >= 0;
  for (int i = 0; i < area; ++i) sheet.line(top_info && i == top ? info_line : "\n");
  if (top_info && area == top && count > 0) sheet.line(info_line);
  for (const std::string& line : page.lines) sheet.line(line);

  if (s.info_on_bottom) {
    while (sheet.at < sheet.form_feed_position) sheet.line("\n");
    if (sheet.at == sheet.form_feed_position) sheet.line(info_line);
  } else if (sheet.at != top + length) {
    sheet.bytes.append(static_cast<std::size_t>(std::max(sheet.margin, 0)), ' ');
    sheet.bytes += "\r\f";
  }
  return sheet.bytes;
}

}  // namespace flipwise::fuzzing
