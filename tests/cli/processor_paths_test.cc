// Each path the processor's vector instructions take through the text,
// forced in turn as a processor without the later ones would run it: the
// output is byte for byte the same, and the same as the text's without
// its carriage returns.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "program.h"

namespace flipwise {
namespace {

// CR LF lines of every length around the vector widths, lone returns,
// returns in runs, at the ends of the 64 KiB blocks the program reads, and
// a Ctrl-Z that ends the text before its last lines.
std::string text_with_returns() {
  std::mt19937 random(40);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::string text;
  while (text.size() < 300'000) {
    const int length = pick(0, 3) == 0 ? pick(0, 140) : pick(10, 70);
    for (int i = 0; i < length; ++i) {
      const int kind = pick(0, 60);
      text.push_back(kind == 0 ? '\r' : kind == 1 ? '\t' : kind == 2 ? '\f' : 'a' + i % 26);
    }
    text += pick(0, 9) == 0 ? "\r\r\n" : "\r\n";
  }
  for (const std::size_t block : {65536u, 131072u, 196608u}) text[block - 1] = '\r';
  return text + "\x1a" + "after the end\r\n";
}

TEST(ProcessorPaths, EachDropsTheReturnsAlike) {
  testing::ScratchDir dir;
  const std::string text = text_with_returns();
  std::string without;
  for (const char c : text.substr(0, text.find('\x1a')))
    if (c != '\r') without.push_back(c);
  dir.write("returns.txt", text);
  dir.write("plain.txt", without);
  testing::Invocation plain;
  plain.arguments = {"-c", "-ss", "-dp", "plain.txt"};
  plain.directory = dir.path();
  const testing::Ran expected = testing::run_flipwise(plain);
  ASSERT_EQ(0, expected.status) << expected.err;
  for (const char* path : {"none", "ssse3", "avx2", "avx512"}) {
    testing::Invocation run;
    run.arguments = {"-c", "-ss", "-dp", "returns.txt"};
    run.directory = dir.path();
    run.env = {std::string("FLIPWISE_SIMD=") + path};
    const testing::Ran ran = testing::run_flipwise(run);
    ASSERT_EQ(0, ran.status) << path << ": " << ran.err;
    EXPECT_TRUE(ran.out == expected.out) << path << ": the output differs from the text's "
                                         << "without its returns";
  }
}

}  // namespace
}  // namespace flipwise
