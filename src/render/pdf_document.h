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
  // Notes that glyph `index` of `font` stands for `code_point`.
  // It is done for every character drawn, so a glyph seen is known at once.
  void use_glyph(int font, unsigned index, char32_t code_point) {
    std::vector<char32_t>& seen = font == 0 ? first_font_glyphs_ : fonts_used_[font].seen;
    if (index >= seen.size()) seen.resize(index + 1, 0);
    if (seen[index] == 0) seen[index] = code_point + 1;  // 0: not seen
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
    int object = 0;              // its Type0 font dictionary
    std::vector<char32_t> seen;  // by glyph index: its character + 1, 0 if unused
  };

  int new_object();
  void begin_object(int number);
  void put(std::string_view bytes);
  void put_stream(int number, const std::string& data, std::string_view entries = {});
  bool put_font(int font, int object, const std::map<unsigned, char32_t>& glyphs);

  Output out_;
  FontSet& fonts_;
  Paper paper_;
  std::string title_;
  std::time_t created_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // by object number; 0 for 0
  std::vector<int> page_objects_;
  std::map<int, UsedFont> fonts_used_;       // by font number
  std::set<int> page_fonts_;                 // named by the page being made
  std::vector<char32_t> first_font_glyphs_;  // the fixed-pitch font's, as `seen` above
  std::string error_;
  std::string packed_;  // reused for each stream's compressed bytes
};

// A date as a PDF writes it, in universal time: "D:20261226022505Z".
std::string pdf_date(std::time_t when);

// Compresses `data` for a FlateDecode stream.
std::string deflated(std::string_view data);

}  // namespace flipwise
