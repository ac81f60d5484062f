/*
 * Converts bytes through a code page and compares the output's length with a count that iconv
 * makes separately. The input reaches the converter in small reads, while the count takes it
 * whole. The first rule broken prints its name and aborts, so the fuzzer sees a crash.
 */
#include "conversion_check.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "memory_streams.h"
#include "platform/code_page.h"

namespace flipwise::fuzzing {
namespace {

// Characters, and bytes that are not UTF-8, as glibc's decoder sees them.
std::size_t characters_and_bad_bytes(const std::string& bytes) {
  iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
  std::vector<char> in(bytes.begin(), bytes.end());
  char* from = in.data();
  std::size_t left = in.size(), count = 0;
  while (left > 0) {
    char out[4096];
    char* to = out;
    std::size_t room = sizeof out;
    const std::size_t done = iconv(decoder, &from, &left, &to, &room);
    // UTF-32LE gives four bytes for each character, with no byte-order mark to count.
    count += static_cast<std::size_t>(to - out) / 4;
    // E2BIG only means that out is full, and the next turn goes on where iconv stopped. Any other
    // failure steps over one byte: for a, 0xFF, b the count goes 1, 2, 3.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ++count;  // a bad byte, alone
      ++from;
      --left;
    }
  }
  iconv_close(decoder);
  return count;
}

// Hands out its text `step` bytes at a time.
class Trickle : public StringSource {
 public:
  Trickle(const std::string& text, std::size_t step) : StringSource(text), step_(step) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    // With a step of 1 a three-byte character comes in three reads, so characters split between
    // reads are tried too.
    return StringSource::read(buffer, std::min(capacity, step_));
  }

 private:
  std::size_t step_;
};

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

void check_conversion(const std::string& bytes, unsigned which, std::size_t step) {
  // The remainder keeps any value of which inside the list.
  const std::string_view name = code_page_names[which % code_page_names.size()];
  Opened<CodePageConverter> converter = CodePageConverter::open(name);
  check(static_cast<bool>(converter), "a known code page does not open");
  Trickle raw(bytes, step);
  CodePageSource source(raw, *converter.value);
  std::string out;
  char buffer[65536];
  while (std::size_t got = source.read(buffer, sizeof buffer)) out.append(buffer, got);
  const std::size_t expected = characters_and_bad_bytes(bytes);
  if (name == "ascii")
    check(out.size() >= expected, "a character lost in the conversion to ascii");
  else
    check(out.size() == expected, "not one character out for each in");
  check(converter.value->unconvertible() <= expected,
        "more unconvertible characters than characters");
}

}  // namespace flipwise::fuzzing
