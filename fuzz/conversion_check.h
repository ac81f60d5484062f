// The fuzzer's variant for the code-page conversion.
#pragma once

#include <string>

namespace flipwise::fuzzing {

// Converts `bytes` to the code page `which` picks, read `step` bytes at a
// time, and aborts if the output does not hold one character for each
// character and each bad byte of the input (at least one for ascii, which
// may transliterate to more), as the C library's own UTF-8 decoder counts
// them.
void check_conversion(const std::string& bytes, unsigned which, std::size_t step);

}  // namespace flipwise::fuzzing
