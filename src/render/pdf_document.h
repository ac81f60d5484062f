// A PDF document written as it goes: pages of text in the fonts of a
// FontSet, each font embedded at the end as the subset its pages used.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "render/fonts.h"
#include "render/grid.h"

namespace flipwise {

class PdfDocument {
 public:
  using Output = std::function<void(std::string_view bytes)>;
  // `created` is the document's date (none when 0).
  PdfDocument(Output out, FontSet& fonts, const Paper& paper, const std::string& title,
              std::time_t created = 0);

  // The name a page's content calls font `font` by ("/F0"), noting that
  // the page uses it.
  std::string font_name(int font);
  // Notes that glyph `index` of `font` stands for `code_point` and fills
  // `columns` columns of the grid (0 for a mark drawn over the character
  // before it); gives the code the page's text shows it by. A reader
  // advances by exactly those columns after it, whatever the glyph's own
  // width, so that a row's text reads, and is found, as it was typed. It is
  // done for every character drawn, so the usual glyph is known at once.
  unsigned use_glyph(int font, unsigned index, char32_t code_point, int columns = 1) {
    if (font != 0 || columns != 1) return use_code(font, index, {&code_point, 1}, columns, true);
    if (index >= first_font_glyphs_.size()) first_font_glyphs_.resize(index + 1, 0);
    if (first_font_glyphs_[index] == 0) first_font_glyphs_[index] = code_point + 1;  // 0: not seen
    return index;
  }
  // A code for glyph `index` of `font` standing for `text`, which is not
  // its own character (a replacement mark for a character no font has, a
  // letter joined to the next, a ligature), or is when `own`. It advances
  // `columns` columns, or the glyph's own width when `natural`.
  static constexpr int natural = -1;
  unsigned use_code(int font, unsigned index, std::u32string_view text, int columns, bool own);
  // The width of a grid column, in thousandths of the font's size: what a
  // code of one column advances by. Set before the first page.
  void set_column_width(double thousandths) { column_width_ = thousandths; }
  // Adds a page of `content` (page description operators); the fonts it
  // names are those named since the last page.
  void add_page(const std::string& content);
  // Writes the fonts, the page tree, the cross-reference table and the
  // trailer. False, with the cause in error(), when a font cannot be
  // embedded.
  bool finish();
  const std::string& error() const { return error_; }
  int pages() const { return static_cast<int>(page_objects_.size()); }

 private:
  // A code of a font's text: its glyph, what it stands for and its columns.
  struct Code {
    unsigned glyph = 0;
    std::u32string text;
    int columns = 1;
  };
  struct UsedFont {
    int object = 0;                  // its Type0 font dictionary
    std::map<unsigned, Code> codes;  // by code; a one-column glyph is its own code
    // The others, past the font's glyphs: by glyph, columns and text.
    std::map<std::tuple<unsigned, int, std::u32string>, unsigned> code_of;
  };

  int new_object();
  void begin_object(int number);
  void put(std::string_view bytes);
  void put_stream(int number, const std::string& data, std::string_view entries = {});
  bool put_font(int font, const UsedFont& used);

  Output out_;
  FontSet& fonts_;
  Paper paper_;
  std::string title_;
  std::time_t created_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 for 0
  std::vector<int> page_objects_;
  std::map<int, UsedFont> fonts_used_;  // by font number
  std::set<int> page_fonts_;            // named by the page being made
  // The fixed-pitch font's one-column glyphs, by index: the character + 1,
  // 0 if unused.
  std::vector<char32_t> first_font_glyphs_;
  double column_width_ = 600;
  std::string error_;
  std::string packed_;  // reused for each stream's compressed bytes
};

// Text as a PDF's text string writes it: UTF-16, with its mark, in hex.
std::string pdf_text_string(std::u32string_view text);

// A date as a PDF writes it, in universal time: "D:20261226022505Z".
std::string pdf_date(std::time_t when);

// Compresses `data` for a FlateDecode stream.
std::string deflated(std::string_view data);

}  // namespace flipwise
