// Copies made in whole 16-byte steps, for short runs of text whose buffers
// have room behind them: quicker than a call for the few bytes of a line,
// and the first 64 bytes go without a test (lines are of every length, so
// a test there would be missed often).
#pragma once

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {

// Bytes a wide copy may read or write past the end of its run.
constexpr std::size_t wide_slack = 64;

// Copies `count` bytes; up to 64 bytes past either end are read and
// written.
inline void copy_wide(char* out, const char* in, std::size_t count) {
#ifdef __SSE2__
  auto step = [&](std::size_t i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  };
  step(0);
  step(16);
  step(32);
  step(48);
  for (std::size_t i = 64; i < count; i += 16) step(i);
#else
  std::memcpy(out, in, count);
#endif
}

// Writes `count` spaces, and up to 64 more of them.
inline void spaces_wide(char* out, std::size_t count) {
#ifdef __SSE2__
  if (count <= 64) {
    const __m128i spaces = _mm_set1_epi8(' ');
    for (std::size_t i = 0; i < 64; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), spaces);
    return;
  }
#endif
  std::memset(out, ' ', count);
}

}  // namespace flipwise
