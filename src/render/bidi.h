// The direction of each character of a row, as the Unicode bidirectional
// algorithm resolves it in a paragraph of the direction of its first
// letter.
#pragma once

#include <string_view>
#include <vector>

namespace flipwise {

// True for a character that is written right to left (Hebrew, Arabic ...)
// or that begins right-to-left text: only then has a row anything to turn.
bool right_to_left(char32_t code_point);

// Each character's embedding level: even left to right, odd right to left.
std::vector<unsigned char> embedding_levels(std::u32string_view text);

}  // namespace flipwise
