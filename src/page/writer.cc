#include "page/writer.h"

#include <algorithm>
#include <string>

namespace flipwise {
namespace {

void emit_line(Writer& writer, std::string_view text);
bool put_top_info(Writer& writer, const ReaderState& page);
void put_bottom_info(Writer& writer);

// Odd pages are fronts and even pages backs, wherever either is written.
int margin_of(const Writer& writer) {
  const Settings& s = writer.settings;
  return writer.position.page_number % 2 != 0 ? s.odd_left_margin : s.even_left_margin;
}

int form_feed_position(const Settings& settings) {
  return settings.top_margin + settings.page_length - 1;
}

void emit_info_line(Writer& writer) {
  format_info_line(writer.info, writer.position.page_number, writer.info_line);
  emit_line(writer, writer.info_line);
  ++writer.position.emitted;
}

// Writes `count` blank lines (margin, CR, LF), the one at the form-feed
// position with CR FF. Those before it go out as one repeated piece.
void emit_blank_lines(Writer& writer, int count) {
  int& emitted = writer.position.emitted;
  const int form_feed = form_feed_position(writer.settings);
  const int before = emitted < form_feed ? std::min(count, form_feed - emitted) : 0;
  if (before > 0) {
    const std::size_t margin = static_cast<std::size_t>(std::max(writer.margin, 0));
    std::string& line = writer.blank_line;
    if (line.size() != margin + 2) line.assign(margin, ' ').append("\r\n");
    for (int i = 0; i < before; ++i) writer.out->write(line);
    emitted += before;
  }
  for (int i = before; i < count; ++i) {
    emit_line(writer, "\n");
    ++emitted;
  }
}

// The top margin, the page's own top blank lines and a top info line, cut
// short so that the page's lines and a bottom info line still fit.
void put_top_area(Writer& writer, const ReaderState& page) {
  const Settings& s = writer.settings;
  int& emitted = writer.position.emitted;
  if (page.last_lines >= s.page_length + s.top_margin) return;
  const int end = std::min(page.last_lead + s.top_margin,
                           s.page_length - page.last_lines + s.top_margin - int{s.info_on_bottom});
  while (emitted < end) {
    if (put_top_info(writer, page)) continue;
    // Blank up to the info line's place, or to the area's end.
    emit_blank_lines(writer,
                     (emitted < s.top_margin ? std::min(end, int{s.top_margin}) : end) - emitted);
  }
}

// Keeps `text` for the message when writing it made the sink fail.
void note_lost_line(Writer& writer, const Sink& out, bool had_failed, std::string_view text) {
  if (!had_failed && out.failed()) writer.lost_line = text;
}

// The page's own lines, a top info line before the first if it goes there.
void put_lines(Writer& writer, const PageBuffer& lines, const ReaderState& page) {
  const Settings& s = writer.settings;
  int& emitted = writer.position.emitted;
  const int info_at = s.info_on_top && page.last_lines < s.page_length ? s.top_margin : -1;
  const int form_feed = form_feed_position(s);
  Sink& out = *writer.out;
  for (int i = 0; i < page.last_lines; ++i) {
    if (emitted == info_at) emit_info_line(writer);
    const bool had_failed = out.failed();
    out.write_text_line(writer.margin, lines.line(i), emitted == form_feed);
    ++emitted;
    note_lost_line(writer, out, had_failed, lines.line(i));
  }
}

// Writes one text: the margin, then the text; a final line feed becomes CR
// and then LF, or FF at the form-feed position.
void emit_line(Writer& writer, std::string_view text) {
  Sink& out = *writer.out;
  const bool had_failed = out.failed();
  const int margin = writer.margin;
  if (text.empty() || text.back() != '\n') {
    out.write_line(margin, text, {});
  } else {
    const bool sheet_ends = writer.position.emitted == form_feed_position(writer.settings);
    out.write_line(margin, text.substr(0, text.size() - 1), sheet_ends ? "\r\f" : "\r\n");
  }
  note_lost_line(writer, out, had_failed, text);
}

// Writes the info line if the sheet is at its top info position; true (and
// the line counted) when it did.
bool put_top_info(Writer& writer, const ReaderState& page) {
  const Settings& s = writer.settings;
  const PagePosition& at = writer.position;
  if (!s.info_on_top || at.emitted != s.top_margin || page.last_lines >= s.page_length)
    return false;
  emit_info_line(writer);
  return true;
}

// Pads the sheet with blank lines and writes the info line at its last
// position, if the info line is at the bottom.
void put_bottom_info(Writer& writer) {
  const Settings& s = writer.settings;
  PagePosition& at = writer.position;
  if (!s.info_on_bottom) return;
  const int last = form_feed_position(s);
  if (at.emitted < last) emit_blank_lines(writer, last - at.emitted);
  if (at.emitted == last) emit_info_line(writer);
}

}  // namespace

void print_page(Writer& writer, Sink& out, const PageBuffer& lines, const ReaderState& page) {
  writer.position.emitted = 0;
  writer.out = &out;
  writer.margin = margin_of(writer);
  put_top_area(writer, page);
  put_lines(writer, lines, page);
  const Settings& s = writer.settings;
  if (s.info_on_bottom)
    put_bottom_info(writer);
  else if (writer.position.emitted != s.top_margin + s.page_length)
    emit_line(writer, "\r\f");
}

}  // namespace flipwise
