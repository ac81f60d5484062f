// A PDF document written as it goes: pages of text in the fonts of a
// FontSet, each font embedded at the end as the subset its pages used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/fonts.h"
#include "render/grid.h"

namespace flipwise {

class PdfDocument {
 public:
  using Output = std::function<void(std::string_view bytes)>;
  PdfDocument(Output out, FontSet& fonts, const Paper& paper, const std::string& title);

  // The name a page's content calls font `font` by ("/F0"), noting that
  // the page uses it.
  std::string font_name(int font);
  // Notes that glyph `index` of `font` stands for `code_point`.
  void use_glyph(int font, unsigned index, char32_t code_point) {
    fonts_used_[font].glyphs.emplace(index, code_point);
  }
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
  struct UsedFont {
    int object = 0;                       // its Type0 font dictionary
    std::map<unsigned, char32_t> glyphs;  // glyph index: character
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
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 for 0
  std::vector<int> page_objects_;
  std::map<int, UsedFont> fonts_used_;  // by font number
  std::set<int> page_fonts_;            // named by the page being made
  std::string error_;
};

// Compresses `data` for a FlateDecode stream.
std::string deflated(std::string_view data);

}  // namespace flipwise
