/*
 * Feeds scripted terminal bytes to a KeyDecoder and compares the keys it returns with an expected
 * list. decode() wraps the string in a RawBytes callback that plays the terminal, then calls
 * next() until it gives -1. Keys with a two-part code, such as the arrows, appear in the list as 0
 * and then the code.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flipwise {
namespace {

struct KeyCase {
  std::string bytes;  // what the terminal sends; '|' marks a pause
  std::vector<int> keys;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.bytes); }

// Decodes `bytes`; a pause makes the next timed read time out.
std::vector<int> decode(const std::string& bytes) {
  std::size_t at = 0;
  RawBytes raw = [&](int timeout_ms) {
    if (at < bytes.size() && bytes[at] == '|') {
      // The mark is not consumed here, so timed reads keep timing out until an untimed one steps
      // over it.
      if (timeout_ms >= 0) return -2;
      ++at;
    }
    if (at >= bytes.size()) return timeout_ms >= 0 ? -2 : -1;
    // Through unsigned char, so that a byte 0xff becomes 255 and not -1, the end.
    return static_cast<int>(static_cast<unsigned char>(bytes[at++]));
  };
  KeyDecoder decoder;
  std::vector<int> keys;
  for (int key = decoder.next(raw); key != -1; key = decoder.next(raw)) keys.push_back(key);
  return keys;
}

class DecodeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeys, GivesPcKeys) { EXPECT_EQ(GetParam().keys, decode(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeKeys,
    ::testing::Values(
        KeyCase{"ab\r", {'a', 'b', 13}}, KeyCase{"\x7f", {8}}, KeyCase{"\x1b|x", {27, 'x'}},
        KeyCase{"\x1b", {27}}, KeyCase{"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        KeyCase{"\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
        KeyCase{"\x1bOP\x1bOS", {0, 59, 0, 62}},
        KeyCase{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        KeyCase{"\x1b[15~\x1b[21~\x1b[24~", {0, 63, 0, 68, 0, 134}}, KeyCase{"\x1b[1;5A", {0, 72}},
        KeyCase{"\x1b[[A", {0, 59}}, KeyCase{"\x1bx", {27, 'x'}},
        KeyCase{"\x1b[99~z", {27, '[', '9', '9', '~', 'z'}}, KeyCase{"\x1b[|", {27, '['}}));

}  // namespace
}  // namespace flipwise
