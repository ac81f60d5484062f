#include "page/held_page.h"

#include <charconv>
#include <string>

namespace flipwise {
namespace {

void write_number(Sink& out, long value, char after) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  out.put(after);
}

// Parses "<number><after>" exactly as write_number wrote it.
bool parse_number(const std::string& text, char after, long& value) {
  if (text.size() < 2 || text.back() != after) return false;
  const char* last = text.data() + text.size() - 1;
  auto [end, error] = std::from_chars(text.data(), last, value);
  return error == std::errc{} && end == last;
}

}  // namespace

void hold_page(Sink& holding, const PageBuffer& lines, const ReaderState& page, std::ostream& err) {
  write_number(holding, page.last_lead, ' ');
  write_number(holding, page.last_lines, '\n');
  for (int i = 0; i < page.last_lines; ++i) {
    const std::string& line = lines.line(i);
    bool was_failed = holding.failed();
    write_number(holding, static_cast<long>(line.size()), ':');
    holding.write(line);
    if (!was_failed && holding.failed()) err << "*****ERROR writing tmp " << line << '\n';
  }
}

HeldPage read_held_page(LineSource& holding, PageBuffer& lines, ReaderState& page) {
  std::string field;
  if (!holding.read_until(' ', field)) return field.empty() ? HeldPage::end : HeldPage::damaged;
  long lead = 0;
  long count = 0;
  if (!parse_number(field, ' ', lead) || !holding.read_until('\n', field) ||
      !parse_number(field, '\n', count) || count < 0 || count > 32767)
    return HeldPage::damaged;
  for (int i = 0; i < count; ++i) {
    long length = 0;
    if (!holding.read_until(':', field) || !parse_number(field, ':', length) || length < 0 ||
        !holding.read_exact(static_cast<std::size_t>(length), lines.slot(i)))
      return HeldPage::damaged;
  }
  page.last_lead = static_cast<int16_t>(lead);
  page.last_lines = static_cast<int16_t>(count);
  return HeldPage::page;
}

}  // namespace flipwise
