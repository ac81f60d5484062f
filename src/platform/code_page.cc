#include "platform/code_page.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "page/utf8.h"

namespace flipwise {
namespace {

std::string lower(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

// The C library's name for each; only ascii transliterates, so that the
// code pages give one character for one (glibc would make EUR of €).
const char* iconv_name(const std::string& name) {
  if (name == "cp437") return "CP437";
  if (name == "cp850") return "CP850";
  if (name == "cp852") return "CP852";
  if (name == "cp858") return "CP858";
  if (name == "cp1252") return "CP1252";
  if (name == "latin1") return "ISO-8859-1";
  if (name == "latin9") return "ISO-8859-15";
  return "ASCII//TRANSLIT";
}

// A known character's entry: its one byte, or the index of its longer
// form; one with no form is a '?' marked to be counted, so that the
// usual step takes both without a branch between them.
constexpr std::uint16_t single = 0x100, longer = 0x200, counted = 0x400;
constexpr std::uint16_t no_form = single | counted | '?';

}  // namespace

bool known_code_page(std::string_view name) {
  const std::string folded = lower(name);
  return std::find(code_page_names.begin(), code_page_names.end(), folded) != code_page_names.end();
}

std::array<char32_t, 256> code_page_characters(std::string_view name) {
  std::array<char32_t, 256> characters{};
  for (unsigned byte = 0; byte < 128; ++byte) characters[byte] = byte;
  const std::string folded = lower(name);
  if (folded == "ascii" || !known_code_page(folded)) return characters;
  iconv_t descriptor = iconv_open("UTF-32LE", iconv_name(folded));
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return characters;
  for (unsigned byte = 128; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4];
    char* from = &in;
    char* to = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    if (iconv(descriptor, &from, &in_left, &to, &out_left) != static_cast<std::size_t>(-1) &&
        out_left == 0)
      characters[byte] =
          out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
  }
  iconv_close(descriptor);
  return characters;
}

Opened<CodePageConverter> CodePageConverter::open(std::string_view name) {
  if (!known_code_page(name)) return {nullptr, "unknown code page " + std::string(name)};
  iconv_t descriptor = iconv_open(iconv_name(lower(name)), "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1))
    return {nullptr, "cannot convert to " + std::string(name) + ": " + std::strerror(errno)};
  return {std::unique_ptr<CodePageConverter>(new CodePageConverter(descriptor)), {}};
}

CodePageConverter::~CodePageConverter() { iconv_close(static_cast<iconv_t>(iconv_)); }

// The code page's form of one character, or "" when it has none.
std::string CodePageConverter::ask_iconv(std::string_view bytes) {
  char in[4], out[16];
  std::memcpy(in, bytes.data(), bytes.size());
  char* from = in;
  char* to = out;
  std::size_t in_left = bytes.size(), out_left = sizeof out;
  iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, nullptr, nullptr);
  // Transliteration follows the locale's tables: the C library's own
  // C.UTF-8 has them (é to e), whatever locale the program runs in.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = utf8 ? uselocale(utf8) : nullptr;
  const std::size_t done = iconv(static_cast<iconv_t>(iconv_), &from, &in_left, &to, &out_left);
  if (previous) uselocale(previous);
  if (done == static_cast<std::size_t>(-1)) return {};
  std::string form(out, static_cast<std::size_t>(to - out));
  // Transliteration gives '?' where it knows nothing better.
  return form == "?" ? std::string() : form;
}

namespace {

// Each byte as a one-byte form.
const std::array<char, 256> byte_forms = [] {
  std::array<char, 256> forms{};
  for (unsigned byte = 0; byte < 256; ++byte) forms[byte] = static_cast<char>(byte);
  return forms;
}();

}  // namespace

std::string_view CodePageConverter::learn(char32_t code_point, std::string_view bytes) {
  const std::string form = ask_iconv(bytes);
  if (form.size() > 1 && (code_point >= 0x10000 || longer_.size() > 0xFF)) {
    unkept_ = form;  // beyond what is kept: asked again next time
    return unkept_;
  }
  std::uint16_t entry = no_form;
  if (form.size() == 1) {
    entry = static_cast<std::uint16_t>(single + static_cast<unsigned char>(form[0]));
  } else if (!form.empty()) {
    entry = static_cast<std::uint16_t>(longer + longer_.size());
    if (form.size() <= 4) {
      std::memcpy(short_bytes_.data() + 4 * (entry & 0x3FF), form.data(), form.size());
      short_sizes_[entry & 0x3FF] = static_cast<std::uint8_t>(form.size());
    }
    longer_.push_back(form);
  }
  if (code_point < 0x10000) known_[code_point] = entry;
  if (form.size() == 1) return {&byte_forms[static_cast<unsigned char>(form[0])], 1};
  return form.empty() ? std::string_view() : std::string_view(longer_.back());
}

void CodePageConverter::prepare() {
  known_.assign(0x10000, 0);
  for (unsigned byte = 0; byte < 256; ++byte) {
    short_bytes_[4 * (single + byte)] = static_cast<char>(byte);
    short_sizes_[single + byte] = 1;
  }
}

std::string_view CodePageConverter::form_of(char32_t code_point, std::string_view bytes) {
  if (known_.empty()) prepare();
  const std::uint16_t entry = code_point < 0x10000 ? known_[code_point] : 0;
  if (entry & counted) return {};
  switch (entry & 0xFF00) {
    case 0: return learn(code_point, bytes);
    case single: return {&byte_forms[entry & 0xFF], 1};
    case longer: return longer_[entry & 0xFF];
    default: return {};
  }
}

void CodePageConverter::put_character(char32_t code_point, std::string_view bytes,
                                      std::string& out) {
  const std::string_view form = form_of(code_point, bytes);
  if (form.empty()) {
    out.push_back('?');
    ++unconvertible_;
  } else {
    out.append(form);
  }
}

std::size_t CodePageConverter::convert(std::string_view bytes, bool at_end, std::string& out) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t run = ascii_run(bytes.substr(at));
    out.append(bytes.data() + at, run);
    at += run;
    if (at == bytes.size()) break;
    const Utf8Step step = next_utf8(bytes.substr(at));
    if (step.kind == Utf8Step::incomplete && !at_end) break;
    if (step.kind == Utf8Step::character) {
      put_character(step.code_point, bytes.substr(at, step.length), out);
      at += step.length;
    } else {
      out.push_back('?');  // each byte that is not UTF-8, alone
      ++unconvertible_;
      ++at;
    }
  }
  return at;
}

namespace {

// Moves the ASCII run at `in` down to `out` (at or before it), both
// stepped past it. Once `out` trails by 16 bytes or more, whole 16-byte
// blocks are stored: such a store ends before the bytes not yet read.
void move_ascii_run(char*& out, const char*& in, const char* end) {
  if (out == in) {
    const std::size_t run = ascii_run(std::string_view(in, static_cast<std::size_t>(end - in)));
    in += run;
    out += run;
    return;
  }
#ifdef __SSE2__
  while (in - out >= 16 && end - in >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    const std::size_t run = high ? static_cast<std::size_t>(__builtin_ctz(high)) : 16;
    in += run;
    out += run;
    if (high) return;
  }
#endif
  while (in < end && static_cast<unsigned char>(*in) < 0x80) *out++ = *in++;
}

// Decodes the two- or three-byte character at `in` (accented Latin,
// Greek, Cyrillic; quotes, dashes, the euro: most of what comes) where it
// lies; false for any other, or bytes that are not one, which
// next_utf8 takes.
inline bool decode_short(const char* in, const char* end, char32_t& code_point,
                         std::size_t& length) {
  const auto byte = [in](int i) { return static_cast<unsigned char>(in[i]); };
  if (end - in < 2 || (byte(1) & 0xC0) != 0x80) return false;
  if (byte(0) >= 0xC2 && byte(0) <= 0xDF) {
    code_point = static_cast<char32_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
    length = 2;
    return true;
  }
  if (byte(0) < 0xE0 || byte(0) > 0xEF || end - in < 3 || (byte(2) & 0xC0) != 0x80) return false;
  code_point =
      static_cast<char32_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
  length = 3;
  // Not written longer than it needs, and no surrogate.
  return code_point >= 0x800 && (code_point < 0xD800 || code_point > 0xDFFF);
}

}  // namespace

CodePageConverter::InPlace CodePageConverter::convert_in_place(char* data, std::size_t size) {
  if (known_.empty()) prepare();
  char* out = data;
  const char* in = data;
  const char* const end = data + size;
  for (;;) {
    move_ascii_run(out, in, end);
    if (in == end) break;
    char32_t code_point;
    std::size_t length = 0;
    if (!decode_short(in, end, code_point, length)) {
      const Utf8Step step = next_utf8(std::string_view(in, static_cast<std::size_t>(end - in)));
      if (step.kind == Utf8Step::incomplete) break;
      if (step.kind != Utf8Step::character) {
        *out++ = '?';  // each byte that is not UTF-8, alone
        ++unconvertible_;
        ++in;
        continue;
      }
      code_point = step.code_point;
      length = step.length;
    }
    const std::uint16_t entry = code_point < 0x10000 ? known_[code_point] : 0;
    // A form of one byte or a short longer one ("ss", "EUR") known already.
    // Once there are longer forms (only -xascii has them), both take the
    // same step, four bytes stored at once where they fit and the form's
    // own kept, so that a text that mixes them is not slowed by guessing
    // which comes next.
    const bool one_byte = (entry & (single | longer)) == single;
    const std::size_t room = static_cast<std::size_t>(in - out) + length;
    const unsigned slot = entry & 0x3FF;
    if (!longer_.empty() && short_sizes_[slot] != 0 && room >= 4) {
      std::memcpy(out, short_bytes_.data() + 4 * slot, 4);
      out += short_sizes_[slot];
      unconvertible_ += entry >> 10;
      in += length;
      continue;
    }
    if (one_byte) {
      *out++ = static_cast<char>(entry & 0xFF);
      unconvertible_ += entry >> 10;
      in += length;
      continue;
    }
    // A longer form known already is taken from the table; any other
    // character is asked of iconv once.
    const std::string_view form = (entry & longer)
                                      ? std::string_view(longer_[entry & 0xFF])
                                      : form_of(code_point, std::string_view(in, length));
    if (form.size() > static_cast<std::size_t>(in - out) + length) break;  // no room here
    if (form.empty()) {
      *out++ = '?';
      ++unconvertible_;
    } else {
      std::memcpy(out, form.data(), form.size());
      out += form.size();
    }
    in += length;
  }
  return {static_cast<std::size_t>(in - data), static_cast<std::size_t>(out - data)};
}

std::size_t CodePageSource::read(char* buffer, std::size_t capacity) {
  for (;;) {
    if (out_at_ < out_.size()) {
      const std::size_t count = std::min(capacity, out_.size() - out_at_);
      std::memcpy(buffer, out_.data() + out_at_, count);
      out_at_ += count;
      if (out_at_ == out_.size()) {
        out_.clear();
        out_at_ = 0;
      }
      return count;
    }
    if (ended_ || capacity == 0) return 0;
    if (capacity > sizeof cut_) {
      if (const std::size_t ready = convert_block(buffer, capacity)) return ready;
      continue;
    }
    // Too small a buffer to convert in: the block goes through out_.
    char block[4096];
    const std::size_t ready = convert_block(block, sizeof block);
    out_.insert(0, block, ready);
  }
}

// Reads into `buffer` behind the character the last read cut, converts it
// there and says how many bytes are ready. What does not fit in place, and
// at the end a character cut off, go into out_ after them; a character cut
// by this read waits for the next.
std::size_t CodePageSource::convert_block(char* buffer, std::size_t capacity) {
  std::memcpy(buffer, cut_, cut_size_);
  const std::size_t got = source_.read(buffer + cut_size_, capacity - cut_size_);
  ended_ = got == 0;
  const std::size_t size = cut_size_ + got;
  const CodePageConverter::InPlace done = converter_.convert_in_place(buffer, size);
  const std::string_view rest(buffer + done.taken, size - done.taken);
  const std::size_t taken = converter_.convert(rest, ended_, out_);
  cut_size_ = rest.size() - taken;
  std::memcpy(cut_, rest.data() + taken, cut_size_);
  return done.written;
}

bool CodePageSource::rewind() {
  cut_size_ = 0;
  out_.clear();
  out_at_ = 0;
  ended_ = false;
  converter_.reset_count();
  return source_.rewind();
}

}  // namespace flipwise
