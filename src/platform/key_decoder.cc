#include "platform/key_decoder.h"

#include <string>
#include <utility>

namespace flipwise {
namespace {

// PC key codes for the final byte of ESC [ x, ESC O x.
int letter_code(int final) {
  switch (final) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1..F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return -1;
  }
}

// PC key codes for ESC [ n ~.
int tilde_code(int number) {
  switch (number) {
    case 1:
    case 7: return 71;  // home
    case 2: return 82;  // insert
    case 3: return 83;  // delete
    case 4:
    case 8: return 79;  // end
    case 5: return 73;  // page up
    case 6: return 81;  // page down
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return 59 + (number - 11);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return 64 + (number - 17);  // F6..F10
    case 23: return 133;                 // F11
    case 24: return 134;                 // F12
    default: return -1;
  }
}

}  // namespace

int KeyDecoder::give(int first, std::deque<int> rest) {
  pending_ = std::move(rest);
  return first;
}

int KeyDecoder::next(const RawBytes& raw) {
  if (!pending_.empty()) {
    int key = pending_.front();
    pending_.pop_front();
    return key;
  }
  int byte = raw(-1);
  if (byte == 127) return 8;
  if (byte == 27) return after_escape(raw);
  return byte == byte_failed ? byte_failed : byte < 0 ? end_of_bytes : byte;
}

int KeyDecoder::after_escape(const RawBytes& raw) {
  int intro = raw(sequence_timeout_ms);
  if (intro < 0) return 27;
  if (intro != '[' && intro != 'O') return give(27, {intro});
  std::deque<int> seen{intro};
  std::string number;  // the first parameter; modifiers after ';' are ignored
  bool first_parameter = true;
  for (;;) {
    int byte = raw(sequence_timeout_ms);
    if (byte < 0) return give(27, seen);
    seen.push_back(byte);
    if (byte == '[' && seen.size() == 2 && intro == '[') continue;  // console F1..F5: ESC [ [ A
    if (byte >= '0' && byte <= '9') {
      if (first_parameter) number.push_back(static_cast<char>(byte));
      continue;
    }
    if (byte == ';') {
      first_parameter = false;
      continue;
    }
    int code = -1;
    if (seen.size() == 3 && seen[1] == '[' && byte >= 'A' && byte <= 'E')
      code = 59 + (byte - 'A');
    else if (byte == '~' && !number.empty() && number.size() < 4)
      code = tilde_code(std::stoi(number));
    else
      code = letter_code(byte);
    if (code < 0) return give(27, seen);
    return give(0, {code});
  }
}

}  // namespace flipwise
