/*
 * Turns a page into a binary record, its lead and line count and then each line as length and
 * bytes, and reads such records back in the order written, so both functions must keep one layout.
 */
#include "page/held_page.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace flipwise {
namespace {

void put_number(Sink& out, uint32_t value) {
  std::memcpy(out.claim(sizeof value), &value, sizeof value);
}

}  // namespace

const std::string* hold_page(Sink& holding, const PageBuffer& lines, const ReaderState& page) {
  const bool was_failed = holding.failed();
  put_number(holding, static_cast<uint32_t>(page.last_lead));
  put_number(holding, static_cast<uint32_t>(page.last_lines));
  for (int i = 0; i < page.last_lines; ++i) {
    const std::string& line = lines.line(i);
    put_number(holding, static_cast<uint32_t>(line.size()));
    holding.write(line);
    // A sink already failed before the call yields nullptr, so only a new failure names its line.
    if (!was_failed && holding.failed()) return &line;
  }
  return nullptr;
}

HeldPage read_held_page(LineSource& holding, PageBuffer& lines, ReaderState& page) {
  // A read error ends the data too, but is no end of the records.
  if (holding.at_end()) return holding.source().failed() ? HeldPage::damaged : HeldPage::end;
  uint32_t header[2];
  if (!holding.read_exact(sizeof header, header)) return HeldPage::damaged;
  const auto lead = static_cast<int32_t>(header[0]);
  const auto count = static_cast<int32_t>(header[1]);
  // A lead of -1, stored as 0xFFFFFFFF, is -1 again here; the bounds keep the int16_t casts below
  // exact.
  if (lead < -32768 || lead > 32767 || count < 0 || count > 32767) return HeldPage::damaged;
  for (int i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!holding.read_exact(sizeof length, &length) || !holding.read_exact(length, lines.slot(i)))
      return HeldPage::damaged;
  }
  // Set only after the last line is read, so a damaged record leaves both unchanged.
  page.last_lead = static_cast<int16_t>(lead);
  page.last_lines = static_cast<int16_t>(count);
  return HeldPage::page;
}

}  // namespace flipwise
