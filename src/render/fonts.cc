#include "render/fonts.h"

#include <algorithm>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace flipwise {
namespace {

// Only TrueType outlines are embedded: a font of other outlines is passed
// over, as if it lacked every character.
bool has_truetype_outlines(FT_Face face) {
  FT_ULong length = 0;
  return FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0;
}

// True when the printable ASCII characters all have a glyph of one
// advance: a fixed-pitch font, whatever its pattern says of its spacing
// (Noto Sans Mono's says nothing).
bool has_one_advance(FT_Face face) {
  FT_Fixed first = 0;
  for (FT_ULong c = 0x20; c < 0x7F; ++c) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    FT_Fixed advance = 0;
    if (index == 0 || FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) return false;
    if (c == 0x20) first = advance;
    if (advance != first) return false;
  }
  return first > 0;
}

}  // namespace

Opened<FontSet> FontSet::open() {
  if (!FcInit()) return {nullptr, "fontconfig cannot read its configuration"};
  std::unique_ptr<FontSet> fonts(new FontSet);
  if (FT_Init_FreeType(&fonts->library_) != 0) return {nullptr, "FreeType cannot start"};
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, wanted, FcTrue, nullptr, &result);
  for (int i = 0; sorted && i < sorted->nfont; ++i) {
    FcPattern* font = FcFontRenderPrepare(nullptr, wanted, sorted->fonts[i]);
    if (font) fonts->candidates_.push_back(font);
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcPatternDestroy(wanted);
  // The first candidate, in fontconfig's order, that is fixed-pitch and
  // TrueType. It goes first; the others, in their order, stay fallbacks for
  // the characters it lacks (a proportional one passed over among them).
  std::vector<_FcPattern*>& candidates = fonts->candidates_;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (fonts->add_font(candidates[i]) < 0) continue;
    if (has_one_advance(fonts->fonts_[0]->face)) {
      std::rotate(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i),
                  candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      fonts->font_of_candidate_[0] = 0;
      break;
    }
    FT_Done_Face(fonts->fonts_[0]->face);
    fonts->fonts_.clear();
  }
  if (fonts->fonts_.empty())
    return {nullptr,
            "no fixed-pitch TrueType font is installed (Debian package fonts-dejavu-core has one)"};
  const Font& first = *fonts->fonts_[0];
  const unsigned zero = FT_Get_Char_Index(first.face, '0');
  if (zero != 0) fonts->advance_ = fonts->advance(0, zero);
  return {std::move(fonts), {}};
}

FontSet::~FontSet() {
  for (auto& font : fonts_) {
    FT_Done_Face(font->face);
    if (font->shaper) hb_font_destroy(font->shaper);
  }
  if (library_) FT_Done_FreeType(library_);
  for (FcPattern* pattern : candidates_) FcPatternDestroy(pattern);
  FcFini();  // fontconfig's own caches, kept for the process until now
}

// Opens the candidate's file; -1 when it cannot, or its outlines are not
// TrueType.
int FontSet::add_font(FcPattern* pattern) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return -1;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  FT_Face face = nullptr;
  if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0) return -1;
  if (!has_truetype_outlines(face)) {
    FT_Done_Face(face);
    return -1;
  }
  auto font = std::make_unique<Font>();
  font->file = reinterpret_cast<const char*>(file);
  font->index = index;
  const char* name = FT_Get_Postscript_Name(face);
  font->name = name ? name : "Font";
  FcChar8* family = nullptr;
  font->family = FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch
                     ? reinterpret_cast<const char*>(family)
                     : font->name;
  font->face = face;
  font->units = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size()) - 1;
}

double FontSet::advance(int font, unsigned index) const {
  const Font& f = *fonts_[static_cast<std::size_t>(font)];
  FT_Fixed units = 0;
  if (FT_Get_Advance(f.face, index, FT_LOAD_NO_SCALE, &units) != 0) return advance_;
  return static_cast<double>(units) / f.units;
}

unsigned FontSet::glyph_in(int font, char32_t code_point) const {
  return FT_Get_Char_Index(fonts_[static_cast<std::size_t>(font)]->face, code_point);
}

// The first font, best first, that has the character; -1 for none.
int FontSet::font_with(char32_t code_point) {
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(candidates_[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, code_point))
      continue;
    auto known = font_of_candidate_.find(i);
    if (known == font_of_candidate_.end())
      known = font_of_candidate_.emplace(i, add_font(candidates_[i])).first;
    if (known->second >= 0) return known->second;
  }
  return -1;
}

FontSet::Glyph FontSet::find_again(char32_t code_point) {
  Glyph glyph;
  if (const auto known = known_.find(code_point); known != known_.end()) {
    glyph = known->second;
  } else {
    glyph.font = font_with(code_point);
    if (glyph.font >= 0) glyph.index = FT_Get_Char_Index(font(glyph.font).face, code_point);
    if (glyph.index == 0) glyph.font = -1;
    known_[code_point] = glyph;
  }
  recent_[code_point % std::size(recent_)] = {code_point, glyph};
  return glyph;
}

}  // namespace flipwise
