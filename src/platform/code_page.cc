#include "platform/code_page.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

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

constexpr std::uint16_t single = 0x100, longer = 0x200, no_form = 0x300;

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

void CodePageConverter::put_character(char32_t code_point, std::string_view bytes,
                                      std::string& out) {
  std::uint16_t entry = 0;
  if (code_point < 0x10000) {
    if (known_.empty()) known_.assign(0x10000, 0);
    entry = known_[code_point];
  }
  if (entry == 0) {
    const std::string form = ask_iconv(bytes);
    if (form.size() > 1 && (code_point >= 0x10000 || longer_.size() > 0xFF)) {
      out.append(form);  // beyond what is kept: asked again next time
      return;
    }
    if (form.empty()) {
      entry = no_form;
    } else if (form.size() == 1) {
      entry = static_cast<std::uint16_t>(single + static_cast<unsigned char>(form[0]));
    } else {
      entry = static_cast<std::uint16_t>(longer + longer_.size());
      longer_.push_back(form);
    }
    if (code_point < 0x10000) known_[code_point] = entry;
  }
  switch (entry & 0xFF00) {
    case single: out.push_back(static_cast<char>(entry & 0xFF)); break;
    case longer: out.append(longer_[entry & 0xFF]); break;
    default:
      out.push_back('?');
      ++unconvertible_;
      break;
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

std::size_t CodePageSource::read(char* buffer, std::size_t capacity) {
  while (out_at_ == out_.size() && !ended_) {
    out_.clear();
    out_at_ = 0;
    const std::size_t kept = in_.size();
    in_.resize(kept + capacity);
    const std::size_t got = source_.read(in_.data() + kept, capacity);
    in_.resize(kept + got);
    ended_ = got == 0;
    in_.erase(0, converter_.convert(in_, ended_, out_));
  }
  const std::size_t count = std::min(capacity, out_.size() - out_at_);
  std::memcpy(buffer, out_.data() + out_at_, count);
  out_at_ += count;
  return count;
}

bool CodePageSource::rewind() {
  in_.clear();
  out_.clear();
  out_at_ = 0;
  ended_ = false;
  converter_.reset_count();
  return source_.rewind();
}

}  // namespace flipwise
