/*
 * Takes the directions from FriBidi: one character is judged by its type alone, while a row has
 * its types and bracket pairs worked out first, since the call that resolves the levels needs
 * both.
 */
#include "render/bidi.h"

#include <fribidi.h>

namespace flipwise {

bool right_to_left(char32_t code_point) {
  if (code_point < 0x0590) return false;  // before Hebrew, none is
  const FriBidiCharType type = fribidi_get_bidi_type(code_point);
  return FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_RLI;  // RTL, AL, RLE, RLO and RLI
}

std::vector<unsigned char> embedding_levels(std::u32string_view text) {
  const auto length = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size(), 0);
  const auto* characters = reinterpret_cast<const FriBidiChar*>(text.data());
  fribidi_get_bidi_types(characters, length, types.data());
  fribidi_get_bracket_types(characters, length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // from its first letter, else left to right
  // The call returns the highest level plus one, so 0 means it failed; the row is then taken as
  // left to right throughout.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          levels.data()) == 0)
    return std::vector<unsigned char>(text.size(), 0);
  return {levels.begin(), levels.end()};
}

}  // namespace flipwise
