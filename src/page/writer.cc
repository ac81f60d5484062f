#include "page/writer.h"

#include "page/held_page.h"

namespace flipwise {
namespace {

int left_margin(const Writer& writer) {
  return writer.position.pass == 0 ? writer.settings.odd_left_margin
                                   : writer.settings.even_left_margin;
}

int form_feed_position(const Settings& settings) {
  return settings.top_margin + settings.page_length - 1;
}

void emit_info_line(Writer& writer) {
  format_info_line(writer.info, writer.position.page_number, writer.info_line);
  emit_line(writer, writer.info_line);
  ++writer.position.emitted;
}

// The top margin, the page's own top blank lines and a top info line, cut
// short so that the page's lines and a bottom info line still fit.
void put_top_area(Writer& writer, const ReaderState& page) {
  const Settings& s = writer.settings;
  int& emitted = writer.position.emitted;
  if (page.last_lines >= s.page_length + s.top_margin) return;
  while (emitted < page.last_lead + s.top_margin &&
         emitted + int{s.info_on_bottom} < s.page_length - page.last_lines + s.top_margin) {
    if (!put_top_info(writer, page)) {
      emit_line(writer, "\n");
      ++emitted;
    }
  }
}

}  // namespace

bool held_back(const PagePosition& position) {
  return (position.page_number + position.pass) % 2 == 0;
}

void emit_line(Writer& writer, std::string_view text) {
  Sink& out = writer.destination;
  out.spaces(left_margin(writer));
  if (text.empty() || text.back() != '\n') {
    out.write(text);
    return;
  }
  out.write(text.substr(0, text.size() - 1));
  const bool sheet_ends = writer.position.emitted == form_feed_position(writer.settings);
  out.write(sheet_ends ? "\r\f" : "\r\n");
}

bool put_top_info(Writer& writer, const ReaderState& page) {
  const Settings& s = writer.settings;
  const PagePosition& at = writer.position;
  if (!s.info_on_top || at.emitted != s.top_margin || page.last_lines >= s.page_length)
    return false;
  emit_info_line(writer);
  return true;
}

void put_bottom_info(Writer& writer) {
  const Settings& s = writer.settings;
  PagePosition& at = writer.position;
  if (!s.info_on_bottom) return;
  const int last = form_feed_position(s);
  while (at.emitted < last) {
    emit_line(writer, "\n");
    ++at.emitted;
  }
  if (at.emitted == last) emit_info_line(writer);
}

void print_page(Writer& writer, const PageBuffer& lines, const ReaderState& page) {
  writer.position.emitted = 0;
  if (held_back(writer.position)) {
    if (!writer.holding) return;
    if (const std::string* lost = hold_page(*writer.holding, lines, page))
      writer.lost_held_line = *lost;
    return;
  }
  put_top_area(writer, page);
  for (int i = 0; i < page.last_lines; ++i) {
    put_top_info(writer, page);
    emit_line(writer, lines.line(i));
    ++writer.position.emitted;
  }
  const Settings& s = writer.settings;
  if (s.info_on_bottom)
    put_bottom_info(writer);
  else if (writer.position.emitted != s.top_margin + s.page_length)
    emit_line(writer, "\r\f");
}

}  // namespace flipwise
