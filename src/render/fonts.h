// The glyphs of a fixed-pitch font, with others to fall back on for the
// characters it lacks, found through fontconfig and read with FreeType.
#pragma once

#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "page/opened.h"

struct _FcPattern;
struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;

namespace flipwise {

class FontSet {
 public:
  // The first font, in fontconfig's order for "monospace", that has
  // TrueType outlines and one advance for every printable ASCII character
  // (as FreeType measures it); fails when there is none.
  static Opened<FontSet> open();
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // A glyph of one of the fonts; font -1 when no installed font has the
  // character.
  struct Glyph {
    int font = -1;
    unsigned index = 0;
  };
  Glyph find(char32_t code_point) {
    const Recent& recent = recent_[code_point % std::size(recent_)];
    return recent.code_point == code_point ? recent.glyph : find_again(code_point);
  }
  // The glyph of `font` for the character; 0 when it has none.
  unsigned glyph_in(int font, char32_t code_point) const;

  // A font in use, by its number (0 is the fixed-pitch one).
  struct Font {
    std::string file;
    int index = 0;       // within the file
    std::string name;    // PostScript name
    std::string family;  // as fontconfig names it: "Noto Sans Mono"
    FT_FaceRec_* face = nullptr;
    double units = 1000;          // per em
    hb_font_t* shaper = nullptr;  // made at its first shaping
  };
  const Font& font(int number) const { return *fonts_[static_cast<std::size_t>(number)]; }
  Font& font(int number) { return *fonts_[static_cast<std::size_t>(number)]; }
  // The advance of glyph `index` of `font`, as a share of the font's size.
  double advance(int font, unsigned index) const;
  // The fixed-pitch font's advance, as a share of its size.
  double advance() const { return advance_; }

 private:
  FontSet() = default;
  Glyph find_again(char32_t code_point);
  int font_with(char32_t code_point);
  int add_font(_FcPattern* pattern);

  FT_LibraryRec_* library_ = nullptr;
  std::vector<_FcPattern*> candidates_;  // fallbacks, best first (owned)
  std::vector<std::unique_ptr<Font>> fonts_;
  std::unordered_map<std::size_t, int> font_of_candidate_;  // -1: not TrueType
  std::unordered_map<char32_t, Glyph> known_;
  // The last character found at each place of its low bits: a text uses
  // few, each many times over.
  struct Recent {
    char32_t code_point = ~char32_t{0};
    Glyph glyph;
  };
  Recent recent_[1024];
  double advance_ = 0.6;
};

}  // namespace flipwise
