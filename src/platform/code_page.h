// Printing UTF-8 text on a printer that takes a single-byte code page.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/line_source.h"
#include "page/opened.h"

namespace flipwise {

// The code pages -x knows, by the names the operator types (any case).
inline constexpr std::array<std::string_view, 8> code_page_names = {
    "cp437", "cp850", "cp852", "cp858", "cp1252", "latin1", "latin9", "ascii"};

// True when `name` is one of them.
bool known_code_page(std::string_view name);

// The character each byte of code page `name` stands for (0 for none), as
// the rendered pages draw it.
std::array<char32_t, 256> code_page_characters(std::string_view name);

// Converts UTF-8 to a code page through the C library's iconv, a character
// at a time as they come: one character in, one out, and '?' for a
// character the code page has no form for and for each byte that is not
// UTF-8. ASCII passes as it is. Only `ascii` transliterates (é to e, “ to
// "), which may give more than one character. Each character is asked of
// iconv once; memory does not grow with the text.
class CodePageConverter {
 public:
  static Opened<CodePageConverter> open(std::string_view name);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // Appends the converted `bytes` to `out`. Unless `at_end`, a character cut
  // off at the end is left out; returns how many bytes were taken.
  std::size_t convert(std::string_view bytes, bool at_end, std::string& out);
  // The same, in place: converts `data` from its start into itself, as long
  // as each character's form fits before the bytes not yet converted (a
  // transliteration may be longer than its UTF-8). Says how many bytes
  // were taken and how many written; a character cut off at the end is
  // never taken.
  struct InPlace {
    std::size_t taken;
    std::size_t written;
  };
  InPlace convert_in_place(char* data, std::size_t size);
  // Characters and bytes that became '?' so far.
  std::size_t unconvertible() const { return unconvertible_; }
  void reset_count() { unconvertible_ = 0; }

 private:
  explicit CodePageConverter(void* descriptor) : iconv_(descriptor) {}
  // The form of one character, or an empty view when it has none; valid
  // until the next call.
  std::string_view form_of(char32_t code_point, std::string_view bytes);
  std::string_view learn(char32_t code_point, std::string_view bytes);
  void put_character(char32_t code_point, std::string_view bytes, std::string& out);
  std::string ask_iconv(std::string_view bytes);

  void* iconv_;
  std::size_t unconvertible_ = 0;
  // What each character of the Basic Multilingual Plane gave, once asked:
  // 0 not yet, 0x100 + a byte, 0x200 + an index into `longer_`, 0x300 no form.
  std::vector<std::uint16_t> known_;
  std::vector<std::string> longer_;  // transliterations of more than one byte
  // Each form of up to four bytes (one byte, or a short longer form), to be
  // stored four at a time, by its entry's low bits: its bytes (zeros after)
  // and how many; 0 for an entry not known or a longer form.
  std::array<char, 4 * 0x300> short_bytes_{};
  std::array<std::uint8_t, 0x300> short_sizes_{};
  void prepare();
  std::string unkept_;  // a form beyond what is kept, asked each time
};

// Converts what a source reads, streaming: a character cut by the end of a
// read is finished by the next one.
class CodePageSource : public ByteSource {
 public:
  CodePageSource(ByteSource& source, CodePageConverter& converter)
      : source_(source), converter_(converter) {}
  std::size_t read(char* buffer, std::size_t capacity) override;
  // Starts again, and counts the unconvertible characters afresh.
  bool rewind() override;
  bool failed() const override { return source_.failed(); }
  std::string failure() const override { return source_.failure(); }
  bool changed() const override { return source_.changed(); }
  std::string look_failure() const override { return source_.look_failure(); }

 private:
  std::size_t convert_block(char* buffer, std::size_t size);

  ByteSource& source_;
  CodePageConverter& converter_;
  char cut_[4] = {};  // the start of a character cut by the end of a read
  std::size_t cut_size_ = 0;
  std::string out_;  // converted, not handed out yet (what grew past its place)
  std::size_t out_at_ = 0;
  bool ended_ = false;
};

}  // namespace flipwise
