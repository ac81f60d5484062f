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
  int16_t pass = 0;     // 0: fronts (odd pages printed), 1: backs
  int page_number = 0;  // the page being written
  // Lines written on the current sheet, top margin included. Sheet
  // arithmetic is done in int, so no 16-bit setting can make it wrap.
  int emitted = 0;
};

// What print_page writes with and to.
struct Writer {
  const Settings& settings;
  const InfoTemplate& info;
  Sink& destination;
  Sink* holding;  // the backs, laid out; null when no back prints
  PagePosition position = {};
  std::string info_line = {};  // reused for each page's info line
  // The line being held when the holding sink failed, for the message.
  std::string lost_held_line = {};
  std::string blank_line = {};  // a printed blank line of the side's margin, reused
  // The page being laid out: where it goes, and its side's margin.
  Sink* out = nullptr;
  int margin = 0;
};

// True when the current page is held back for the other side: page number
// plus pass is even.
bool held_back(const PagePosition& position);

// Writes one text to the destination, or for a held page to the holding
// sink: the side's left margin, then the text; a final line feed becomes CR
// and then LF, or FF at the form-feed position.
void emit_line(Writer& writer, std::string_view text);

// Writes the info line if the sheet is at its top info position; returns
// true (and counts the line) when it did.
bool put_top_info(Writer& writer, const ReaderState& page);

// Pads the sheet with blank lines and writes the info line at its last
// position, if the info line is at the bottom.
void put_bottom_info(Writer& writer);

// Lays out and writes the page described by `lines`, `page.last_lines` and
// `page.last_lead`. A held-back page is laid out now as it will print on
// the back of its sheet (the even margin, its own number) into the holding
// sink, so that the backs need only be copied out.
void print_page(Writer& writer, const PageBuffer& lines, const ReaderState& page);

}  // namespace flipwise
