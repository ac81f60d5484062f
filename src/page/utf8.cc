#include "page/utf8.h"

#include <utf8proc.h>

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
  if (c < 0x0300) return 1;  // the usual case, at once: no mark or wide one before U+0300
  // utf8proc keeps Unicode's widths up to date: 0 for a mark or a
  // zero-width character, 2 for a wide one or an emoji; a control has none.
  const int columns = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return columns < 0 ? 1 : columns;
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

bool Utf8Watcher::finish_tail(std::string_view& bytes, bool at_end) {
  while (!tail_.empty() && !broken_) {
    if (bytes.empty()) {
      broken_ = at_end;
      return false;
    }
    const char byte = bytes.front();
    bytes.remove_prefix(1);
    if (returns_left_ && byte == '\r') continue;  // dropped before the text is read
    tail_.push_back(byte);
    const Utf8Step step = next_utf8(tail_);
    if (step.kind == Utf8Step::incomplete) continue;
    broken_ = step.kind != Utf8Step::character;
    multibyte_ = true;
    tail_.clear();
  }
  return true;
}

void Utf8Watcher::watch(std::string_view bytes, bool at_end) {
  // A sequence cut by the last read is finished a byte at a time.
  if (!finish_tail(bytes, at_end)) return;
  while (!bytes.empty() && !broken_) {
    bytes.remove_prefix(ascii_run(bytes));
    if (bytes.empty()) return;
    const Utf8Step step = next_utf8(bytes);
    const bool return_within = returns_left_ && step.kind == Utf8Step::invalid &&
                               bytes.substr(1, 3).find('\r') != bytes.npos;
    if (step.kind == Utf8Step::incomplete || return_within) {
      // Finished a byte at a time, past the returns: from the next read, or
      // here.
      tail_.assign(1, bytes.front());
      bytes.remove_prefix(1);
      if (!finish_tail(bytes, at_end)) return;
      continue;
    }
    broken_ = step.kind != Utf8Step::character;
    multibyte_ = true;
    bytes.remove_prefix(step.length);
  }
}

}  // namespace flipwise
