// The pages of a line printer's byte stream, rendered as PDF: a sink of its
// own in front of the destination, so that the pages cannot drift from the
// bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "page/sink.h"
#include "render/fonts.h"
#include "render/grid.h"
#include "render/pdf_document.h"

namespace flipwise {

// How the stream's bytes stand for characters.
struct TextCoding {
  enum Kind { latin1, utf8, code_page } kind = latin1;
  std::array<char32_t, 256> characters = {};  // a code page's, byte by byte (0: none)
};

// Prints the stream as a virtual line printer on `grid`: CR LF ends a row,
// CR FF a page, and a page full of rows goes on to the next. Each byte or
// character is drawn in its column of the fixed-pitch font (two for a wide
// character), its marks over it; a control character as its visible
// picture; a character no font has as a replacement mark, its text kept.
// Right-to-left text is shown right to left in the columns its characters
// take, the rest of the row where the stream puts it. Each part the job hands over is a PDF
// document of its own, or with `one_document` every part is one document
// (a file: fronts then backs). With `turn_backs` the backs are drawn upside
// down. The PDF goes to `out`, which is finished and ended with this sink.
// A document is titled as its part is, or as `name` when it is the only one.
class PdfPages : public Sink {
 public:
  PdfPages(Sink& out, FontSet& fonts, TextCoding coding, bool one_document, bool turn_backs,
           std::string name);
  ~PdfPages() override;

  // The grid of the pages; set before the first byte. With two pages a
  // side, each is on its half of `sheet` (side by side, or one above the
  // other), laid out on the grid of a half.
  void set_grid(const Grid& grid) { grid_ = sheet_ = grid; }
  void set_two_a_side(const Grid& half, const Paper& sheet, bool one_above_the_other) {
    grid_ = half;
    sheet_.paper = sheet;
    pages_a_side_ = 2;
    one_above_the_other_ = one_above_the_other;
  }
  // The documents' date.
  void set_created(std::time_t when) { created_ = when; }

  bool start() override { return out_.start(); }
  void set_part(std::string title, bool backs) override;
  bool finish() override;
  bool end() override;
  void abandon() override;
  std::size_t delivered() const override { return out_.delivered(); }
  bool all_or_nothing() const override { return out_.all_or_nothing(); }
  std::string name() const override { return out_.name(); }

  // What the pages came to: rows cut at the paper's edge, and characters
  // that no installed font has.
  std::size_t rows_cut() const { return rows_cut_; }
  std::size_t characters_missing() const { return characters_missing_; }

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  // A character of the row being made: its columns from `column`, and the
  // marks drawn over it (in row_marks_).
  struct Cell {
    char32_t code_point = 0;
    int column = 0;
    int columns = 1;
    std::uint32_t marks_from = 0, marks = 0;
  };
  void take_byte(unsigned char byte);
  void draw(char32_t code_point);
  void next_row();
  void begin_page();
  void end_page();
  void end_side();
  bool end_document();
  void drop_document();
  bool passed_on();

  // Laying out the row's cells (pdf_rows.cc).
  void flush_row();
  void lay_out(std::size_t from, std::size_t to);
  void draw_cell(const Cell& cell);
  void draw_cluster(const Cell& cell);
  void draw_missing(const Cell& cell);
  void draw_turned(std::size_t from, std::size_t to);
  void draw_island(std::size_t from, std::size_t to, const std::vector<unsigned char>& levels);
  std::u32string text_of(const Cell& cell) const;
  void place(int font, unsigned code, int column, int columns);
  void place_at(int font, unsigned code, double x, double y, double stretch = 1);
  void set_font(std::string& out, int font);
  void end_run();
  double x_of(int column) const { return grid_.left + column * grid_.column_width; }
  double baseline() const;

  Sink& out_;
  FontSet& fonts_;
  TextCoding coding_;
  bool one_document_;
  bool turn_backs_;
  Grid grid_;
  Grid sheet_;  // the grid of the whole sheet; its paper is the documents'
  int pages_a_side_ = 1;
  bool one_above_the_other_ = false;
  int place_ = 0;  // on the side being drawn, of the page being drawn
  std::time_t created_ = 0;
  std::string title_;
  std::string name_;
  bool backs_ = false;
  std::unique_ptr<PdfDocument> document_;
  bool discarding_ = false;  // a document being given up writes nowhere
  std::string page_;         // the page's content so far
  std::string boxes_;        // marks drawn as lines, after the text
  std::vector<Cell> row_cells_;
  std::u32string row_marks_;
  bool row_turns_ = false;  // it has right-to-left text
  std::string run_;         // glyphs of the row's run of text not yet written
  int run_font_ = -1;
  int run_end_ = 0;     // the column after the run's last glyph
  int page_font_ = -1;  // the font the page's text is set in now
  bool page_open_ = false;
  int row_ = 0;
  int column_ = 0;
  bool row_cut_ = false;
  std::string unfinished_;  // the start of a UTF-8 character the last block cut
  std::size_t rows_cut_ = 0;
  std::size_t characters_missing_ = 0;
};

}  // namespace flipwise
