#include "page/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {
namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The well-formed second bytes after lead byte `lead`, as a range.
void second_byte_range(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead == 0xE0) low = 0xA0;   // no overlong three-byte forms
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;   // no overlong four-byte forms
  if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
}

}  // namespace

std::size_t ascii_run(std::string_view bytes) {
  std::size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
  }
#endif
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

int character_columns(char32_t c) {
  // Combining marks: diacritics, their extensions and supplements, those
  // for symbols and half marks.
  static constexpr char32_t combining[][2] = {
      {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};
  // East Asian wide and fullwidth: Hangul jamo, CJK and its symbols, kana,
  // Hangul syllables, compatibility ideographs, vertical and small forms,
  // fullwidth forms, pictographs and emoji, and the ideographic planes.
  static constexpr char32_t wide[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
      {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  if (c < 0x0300) return 1;  // the usual case, at once
  for (const auto& range : combining)
    if (c >= range[0] && c <= range[1]) return 0;
  for (const auto& range : wide)
    if (c >= range[0] && c <= range[1]) return 2;
  return 1;
}

std::size_t text_columns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    const std::size_t run = ascii_run(text);
    columns += run;
    text.remove_prefix(run);
    if (text.empty()) break;
    const Utf8Step step = next_utf8(text);
    const bool character = step.kind == Utf8Step::character;
    columns += character ? static_cast<std::size_t>(character_columns(step.code_point)) : 1;
    text.remove_prefix(character ? step.length : 1);
  }
  return columns;
}

std::size_t unfinished_tail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation: look further back
    if (byte < 0xC0) return 0;
    return next_utf8(text.substr(text.size() - back)).kind == Utf8Step::incomplete ? back : 0;
  }
  return 0;
}

Utf8Step next_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Utf8Step::ascii, 1, lead};
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return {Utf8Step::invalid, 1, 0};
  unsigned char low, high;
  second_byte_range(lead, low, high);
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8Step::incomplete, bytes.size(), 0};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i == 1 ? (byte < low || byte > high) : !continuation(byte))
      return {Utf8Step::invalid, 1, 0};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {Utf8Step::character, length, code_point};
}

std::size_t Utf8Watcher::read(char* buffer, std::size_t capacity) {
  const std::size_t got = source_.read(buffer, capacity);
  if (watching_) watch(std::string_view(buffer, got), got == 0);
  return got;
}

bool Utf8Watcher::rewind() {
  watching_ = false;
  return source_.rewind();
}

void Utf8Watcher::watch(std::string_view bytes, bool at_end) {
  // A sequence cut by the last read is finished a byte at a time.
  while (!tail_.empty() && !broken_) {
    if (bytes.empty()) {
      broken_ = at_end;
      return;
    }
    tail_.push_back(bytes.front());
    bytes.remove_prefix(1);
    const Utf8Step step = next_utf8(tail_);
    if (step.kind == Utf8Step::incomplete) continue;
    broken_ = step.kind != Utf8Step::character;
    multibyte_ = true;
    tail_.clear();
  }
  while (!bytes.empty() && !broken_) {
    bytes.remove_prefix(ascii_run(bytes));
    if (bytes.empty()) return;
    const Utf8Step step = next_utf8(bytes);
    if (step.kind == Utf8Step::incomplete) {
      tail_.assign(bytes);
      return;
    }
    broken_ = step.kind != Utf8Step::character;
    multibyte_ = true;
    bytes.remove_prefix(step.length);
  }
}

}  // namespace flipwise
