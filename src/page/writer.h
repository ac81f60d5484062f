// Laying out a page on its sheet and writing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/info_template.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/sink.h"

namespace flipwise {

struct PagePosition {
  int page_number = 0;  // the page being written
  // Lines written on the current sheet, top margin included. Sheet
  // arithmetic is done in int, so no 16-bit setting can make it wrap.
  int emitted = 0;
};

// What print_page writes with.
struct Writer {
  const Settings& settings;
  const InfoTemplate& info;
  PagePosition position = {};
  std::string info_line = {};  // reused for each page's info line
  // The line being written when the sink failed, for the message.
  std::string lost_line = {};
  std::string blank_line = {};  // a printed blank line of the side's margin, reused
  // The page being laid out: where it goes, and its margin.
  Sink* out = nullptr;
  int margin = 0;
};

// Lays out page `writer.position.page_number`, described by `lines`,
// `page.last_lines` and `page.last_lead`, on its sheet and writes it to
// `out`: an odd page with the odd pages' margin, an even one with the even
// pages' (a back is laid out as it will print there, so that it need only
// be copied out later). Each line's feed becomes CR and then LF, or FF at
// the form-feed position; the sheet ends with CR FF.
void print_page(Writer& writer, Sink& out, const PageBuffer& lines, const ReaderState& page);

}  // namespace flipwise
