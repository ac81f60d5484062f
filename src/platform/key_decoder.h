// Turning the bytes a terminal sends into the keys the dialogue expects.
#pragma once

#include <deque>
#include <functional>

namespace flipwise {

// What RawBytes gives instead of a byte.
inline constexpr int end_of_bytes = -1;  // the end of the input
inline constexpr int no_byte_yet = -2;   // the time given passed first
inline constexpr int byte_failed = -3;   // the read failed

// Gives the next byte from the terminal, or one of the above when
// `timeout_ms` (negative: wait for ever) passes without one.
using RawBytes = std::function<int(int timeout_ms)>;

// Decodes terminal bytes into PC keys: Backspace (127) becomes 8; the escape
// sequences of cursor, editing and function keys become 0 followed by the
// PC key code (Up 0 72, F1 0 59, ...); a lone Escape stays 27. Sequences it
// does not know come through byte by byte.
class KeyDecoder {
 public:
  // The next key, or end_of_bytes or byte_failed.
  int next(const RawBytes& raw);

  // How long the bytes of one escape sequence may straggle.
  static constexpr int sequence_timeout_ms = 50;

 private:
  int after_escape(const RawBytes& raw);
  int give(int first, std::deque<int> rest);
  std::deque<int> pending_;
};

}  // namespace flipwise
