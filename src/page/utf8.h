// Reading UTF-8: what the code-page conversion and the report's hint see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page/line_source.h"

namespace flipwise {

// One step of UTF-8 at the front of a stretch of bytes.
struct Utf8Step {
  enum Kind {
    ascii,       // one byte below 0x80
    character,   // a well-formed sequence of `length` bytes for `code_point`
    invalid,     // a byte that breaks UTF-8 (taken alone)
    incomplete,  // a sequence that may go on after the stretch
  } kind;
  std::size_t length;
  char32_t code_point;
};

// Decodes the first character of `bytes` (not empty), strictly: no overlong
// forms, no surrogates, nothing above U+10FFFF. A byte that cannot begin a
// well-formed sequence, or whose sequence breaks off, is invalid alone, so
// that each bad byte counts once.
Utf8Step next_utf8(std::string_view bytes);

// The length of the run of ASCII bytes at the front of `bytes`.
std::size_t ascii_run(std::string_view bytes);

// The columns a character takes, as on a terminal: 2 for an East Asian
// wide or fullwidth one or an emoji, 0 for a combining mark or a
// zero-width character (a joiner, a variation selector), 1 for any other.
int character_columns(char32_t code_point);

// The columns UTF-8 text takes: each character as above, and each byte
// that is not UTF-8 one.
std::size_t text_columns(std::string_view text);

// The bytes at the end of `text` that begin a character it does not finish
// (at most 3), to be joined to what follows.
std::size_t unfinished_tail(std::string_view text);

// Watches the bytes of a source go by until its first rewind (the analysis
// pass) and tells whether they are UTF-8 text: at least one multi-byte
// character, and no byte that breaks UTF-8. Passes every byte on as it is.
class Utf8Watcher : public ByteSource {
 public:
  explicit Utf8Watcher(ByteSource& source) : source_(source) {}
  std::size_t read(char* buffer, std::size_t capacity) override;
  bool rewind() override;
  bool failed() const override { return source_.failed(); }
  std::string failure() const override { return source_.failure(); }
  bool changed() const override { return source_.changed(); }
  std::string look_failure() const override { return source_.look_failure(); }
  bool utf8_text() const { return multibyte_ && !broken_; }
  // Its source's returns are handed on, to be dropped by the line source:
  // they are not part of the text watched.
  bool leave_returns() override { return returns_left_ = source_.leave_returns(); }

 private:
  void watch(std::string_view bytes, bool at_end);

  ByteSource& source_;
  bool watching_ = true;
  bool returns_left_ = false;
  // Finishes the sequence in tail_ from `bytes` (stepped past what it
  // takes); false when they end first.
  bool finish_tail(std::string_view& bytes, bool at_end);
  bool multibyte_ = false;
  bool broken_ = false;
  std::string tail_;  // a sequence cut by the end of a read
};

}  // namespace flipwise
