// A run of characters in one font made into glyphs and their places, as
// the font's own rules arrange them: marks on their letters, Arabic
// joined, right-to-left text in the order it is seen.
#pragma once

#include <string_view>
#include <vector>

#include "render/fonts.h"

namespace flipwise {

// Shares of the font's size; the run's glyphs left to right, as seen.
struct ShapedGlyph {
  unsigned glyph = 0;
  unsigned character = 0;  // the run's character it begins with (its first, for a ligature)
  double advance = 0;
  double x_offset = 0, y_offset = 0;
};
std::vector<ShapedGlyph> shape(FontSet& fonts, int font, std::u32string_view text,
                               bool right_to_left);

// Where a glyph's ink is, from its origin, up from the baseline (shares
// of the size); left == right for a glyph that draws nothing.
struct Ink {
  double left = 0, right = 0, bottom = 0, top = 0;
  bool empty() const { return right <= left; }
};
Ink glyph_ink(FontSet& fonts, int font, unsigned glyph);

}  // namespace flipwise
