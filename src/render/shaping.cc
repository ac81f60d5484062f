#include "render/shaping.h"

#include <hb.h>

namespace flipwise {
namespace {

// The font's shaper, at the scale of its own units, made once.
hb_font_t* shaper_of(FontSet& fonts, int font) {
  FontSet::Font& f = fonts.font(font);
  if (!f.shaper) {
    hb_blob_t* file = hb_blob_create_from_file(f.file.c_str());
    hb_face_t* face = hb_face_create(file, static_cast<unsigned>(f.index));
    f.shaper = hb_font_create(face);
    hb_face_destroy(face);
    hb_blob_destroy(file);
  }
  return f.shaper;
}

}  // namespace

std::vector<ShapedGlyph> shape(FontSet& fonts, int font, std::u32string_view text,
                               bool right_to_left) {
  hb_font_t* shaper = shaper_of(fonts, font);
  hb_buffer_t* buffer = hb_buffer_create();
  // Each character keeps its own cluster where it can, so that the text
  // each glyph stands for is known.
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()),
                      static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(shaper, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
  const double units = fonts.font(font).units;
  std::vector<ShapedGlyph> glyphs(count);
  for (unsigned i = 0; i < count; ++i)
    glyphs[i] = {info[i].codepoint, info[i].cluster, position[i].x_advance / units,
                 position[i].x_offset / units, position[i].y_offset / units};
  hb_buffer_destroy(buffer);
  return glyphs;
}

Ink glyph_ink(FontSet& fonts, int font, unsigned glyph) {
  hb_glyph_extents_t extents{};
  if (!hb_font_get_glyph_extents(shaper_of(fonts, font), glyph, &extents)) return {};
  const double units = fonts.font(font).units;
  // The height goes down from the bearing.
  return {extents.x_bearing / units, (extents.x_bearing + extents.width) / units,
          (extents.y_bearing + extents.height) / units, extents.y_bearing / units};
}

}  // namespace flipwise
