#include "render/pdf_pages.h"

#include <algorithm>
#include <charconv>

#include "page/utf8.h"
#include "render/bidi.h"

namespace flipwise {
namespace {

constexpr char32_t replacement = 0xFFFD;

void append_number(std::string& out, double value) {
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr);
}

}  // namespace

PdfPages::PdfPages(Sink& out, FontSet& fonts, TextCoding coding, bool one_document, bool turn_backs,
                   std::string name)
    : out_(out),
      fonts_(fonts),
      coding_(coding),
      one_document_(one_document),
      turn_backs_(turn_backs),
      name_(std::move(name)) {}

PdfPages::~PdfPages() { drop_document(); }

void PdfPages::set_part(std::string title, bool backs) {
  if (place_ > 0) end_side();  // a side begun is a side of the part before
  title_ = title;
  backs_ = backs;
  out_.set_part(std::move(title), backs);
}

// True while the destination has taken everything; else this sink fails
// with its cause.
bool PdfPages::passed_on() {
  if (!out_.failed()) return true;
  fail(out_.failure());
  return false;
}

void PdfPages::begin_page() {
  if (page_open_) return;
  if (!document_) {
    document_ = std::make_unique<PdfDocument>(
        [this](std::string_view bytes) {
          if (!discarding_) out_.write(bytes);
        },
        fonts_, sheet_.paper, one_document_ ? name_ : title_, created_);
    document_->set_column_width(1000 * grid_.column_width / grid_.font_size);
  }
  boxes_.clear();
  if (place_ == 0) {
    page_.clear();
    if (backs_ && turn_backs_) {
      // Upside down: the sheet turned end for end, about its middle.
      page_ += "-1 0 0 -1 ";
      append_number(page_, sheet_.paper.width);
      page_ += ' ';
      append_number(page_, sheet_.paper.height);
      page_ += " cm\n";
    }
  }
  if (pages_a_side_ > 1) {
    // The page's half: the left then the right, or the top then the bottom.
    const bool second = place_ > 0;
    page_ += "q 1 0 0 1 ";
    append_number(page_, !one_above_the_other_ && second ? sheet_.paper.width / 2 : 0);
    page_ += ' ';
    append_number(page_, one_above_the_other_ && !second ? sheet_.paper.height / 2 : 0);
    page_ += " cm\n";
  }
  // Every code advances by its columns (the fonts' widths say so), so a
  // row is one run of text from its first character.
  page_ += "BT\n";
  page_font_ = -1;
  page_open_ = true;
}

void PdfPages::end_page() {
  flush_row();
  begin_page();  // a sheet side of no text is a blank page all the same
  page_ += "ET\n";
  page_ += boxes_;
  if (pages_a_side_ > 1) page_ += "Q\n";
  page_open_ = false;
  row_ = 0;
  column_ = 0;
  if (++place_ >= pages_a_side_) end_side();
}

void PdfPages::end_side() {
  document_->add_page(page_);
  place_ = 0;
}

// Takes a character into the row: a mark, or a character of no columns,
// onto the character before it; past the last column it is cut.
void PdfPages::draw(char32_t code_point) {
  const int columns = character_columns(code_point);
  if (column_ + std::max(columns, 1) > grid_.columns) {
    if (!row_cut_) ++rows_cut_;
    row_cut_ = true;
    column_ += columns;
    return;
  }
  begin_page();
  if (columns == 0 && !row_cells_.empty()) {
    Cell& last = row_cells_.back();
    if (last.column + last.columns == column_) {
      row_marks_.push_back(code_point);
      ++last.marks;
      return;
    }
  }
  row_cells_.push_back(
      {code_point, column_, columns, static_cast<std::uint32_t>(row_marks_.size()), 0});
  row_turns_ = row_turns_ || right_to_left(code_point);
  column_ += columns;
}

void PdfPages::next_row() {
  flush_row();
  row_cut_ = false;
  column_ = 0;  // LF comes after CR on every line; a lone one starts over too
  if (++row_ >= grid_.rows) end_page();  // a full form goes on to the next
}

void PdfPages::take_byte(unsigned char byte) {
  switch (byte) {
    case ' ':
      // Drawn between words, so that a row is one run of text; the margin
      // before a row's first character is only skipped.
      if (row_cells_.empty() || column_ >= grid_.columns)
        ++column_;
      else
        draw(' ');
      return;
    case '\r': column_ = 0; return;
    case '\n': next_row(); return;
    case '\f': end_page(); return;
    case '\b':
      if (column_ > 0) --column_;  // a printer steps back, to strike over
      return;
    default: break;
  }
  if (byte < 32) {
    draw(0x2400 + byte);  // the control character's picture: ␛ for ESC
  } else if (byte == 127) {
    draw(0x2421);
  } else if (byte < 128) {
    draw(byte);
  } else if (coding_.kind == TextCoding::code_page) {
    draw(coding_.characters[byte] ? coding_.characters[byte] : replacement);
  } else {
    draw(byte < 0xA0 ? replacement : byte);  // Latin-1 has no glyph for its controls
  }
}

bool PdfPages::deliver(std::string_view bytes) {
  if (coding_.kind == TextCoding::utf8 && !unfinished_.empty()) {
    // A character the last block cut is finished by this one.
    std::string joined = std::move(unfinished_);
    unfinished_.clear();
    while (!bytes.empty() && unfinished_tail(joined) > 0 && joined.size() < 4) {
      joined.push_back(bytes.front());
      bytes.remove_prefix(1);
    }
    const Utf8Step step = next_utf8(joined);
    draw(step.kind == Utf8Step::character ? step.code_point : replacement);
    for (std::size_t i = step.kind == Utf8Step::character ? step.length : 1; i < joined.size(); ++i)
      take_byte(static_cast<unsigned char>(joined[i]));
  }
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    if (byte < 0x80 || coding_.kind != TextCoding::utf8) {
      take_byte(byte);
      bytes.remove_prefix(1);
      continue;
    }
    const Utf8Step step = next_utf8(bytes);
    if (step.kind == Utf8Step::incomplete) {
      unfinished_.assign(bytes);
      break;
    }
    const bool character = step.kind == Utf8Step::character;
    draw(character ? step.code_point : replacement);
    bytes.remove_prefix(character ? step.length : 1);
  }
  return passed_on();
}

// Ends the document in progress: its last page, its fonts and trailer, all
// passed on.
bool PdfPages::end_document() {
  if (!document_) return passed_on();
  if (page_open_ || !run_.empty() || !row_cells_.empty()) end_page();
  if (place_ > 0) end_side();
  const bool made = document_->finish();
  if (!made) fail("cannot make the PDF: " + document_->error());
  document_.reset();
  row_ = column_ = 0;
  return passed_on() && made;
}

void PdfPages::drop_document() {
  document_.reset();
  page_open_ = false;
  place_ = 0;
  row_cells_.clear();
  row_marks_.clear();
  row_turns_ = false;
  run_.clear();
  run_font_ = -1;
  row_ = column_ = 0;
}

bool PdfPages::finish() {
  if (!flush()) return false;
  if (one_document_) return out_.flush() || passed_on();
  if (!end_document()) return false;
  return out_.finish() || passed_on();
}

bool PdfPages::end() {
  if (!flush() || !end_document()) return false;
  return out_.end() || passed_on();
}

void PdfPages::abandon() {
  Sink::abandon();
  drop_document();
  out_.abandon();
}

}  // namespace flipwise
