// Hostile inputs and settings, end to end: each has a clear outcome, no
// hang and nothing lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "program.h"

namespace flipwise {
namespace {

// Runs the program on awkward input files and odd settings and checks how each run ends. A table
// gives the file's bytes, the options, the exit status and a check of the output; one
// parameterized test writes the file into a scratch folder, runs the program there and compares. A
// file whose reads fail cannot be made that way, so it has a test of its own at the end.
struct BadInput {
  const char* name;
  // A function, so that the ten megabytes of one case are built only when its test runs, not when
  // the table is registered.
  std::function<std::string()> make;  // the file's bytes
  std::vector<std::string> options;   // before the file name
  int status;
  std::function<void(const testing::Ran&)> check;
};

// GoogleTest finds this by its name; without it a failure would show the struct as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Counts matches that do not overlap, as the search resumes behind each one. `what` must not be
// empty: the same place would be found for ever.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

class Hostile : public ::testing::TestWithParam<BadInput> {};

TEST_P(Hostile, EndsWithAClearOutcome) {
  testing::ScratchDir dir;
  dir.write("input", GetParam().make());
  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back("input");
  testing::Ran ran = testing::run_flipwise(arguments, "", dir.path());
  // Not fatal, so that the case's own check still runs and reports after a wrong status.
  EXPECT_EQ(GetParam().status, ran.status) << ran.err;
  GetParam().check(ran);
}

// The seed is fixed and the standard defines the generator's sequence, so a failure comes back
// with the same bytes.
std::string binary_bytes() {
  std::mt19937 random(7);
  std::string bytes(200000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Hostile,
    ::testing::Values(
        BadInput{"BinaryFile",
                 binary_bytes,
                 {"-c", "-ss"},
                 0,
                 [](const testing::Ran& ran) {
                   EXPECT_FALSE(ran.out.empty());
                   EXPECT_NE(std::string::npos, ran.err.find("pages-OK"));
                 }},
        BadInput{"TenMegabyteLineWithoutALineFeed",
                 [] { return std::string(10'000'000, 'x'); },
                 {"-c", "-ss", "-p32767", "-f32767"},
                 0,
                 [](const testing::Ran& ran) {
                   // Pieces of 255, the last one of 10e6 % 255 = 25, every x kept.
                   EXPECT_EQ(10'000'000u, static_cast<std::size_t>(
                                              std::count(ran.out.begin(), ran.out.end(), 'x')));
                   // 10,000,000 / 255 rounds up to 39216 pieces. One that ends its page has CR FF
                   // instead of CR LF; the x leaves out a page end after a bare margin.
                   EXPECT_EQ(39216u, count(ran.out, "\r\n") + count(ran.out, "x\r\f"));
                 }},
        BadInput{
            "HugeFormLengthOnAShortFile",
            [] { return std::string("a\nb\n"); },
            {"-c", "-ss", "-f32767"},
            0,
            [](const testing::Ran& ran) { EXPECT_EQ("     a\r\n     b\r\n     \r\f", ran.out); }},
        BadInput{"HugeSheetWithBottomInfo",
                 [] { return std::string("a\n"); },
                 {"-c", "-ss", "-p32767", "-o5", "-ib"},
                 0,
                 [](const testing::Ran& ran) {
                   // The last row ends in CR FF, so it is not in this count.
                   EXPECT_EQ(32771u, count(ran.out, "\r\n"));
                   EXPECT_TRUE(ran.out.ends_with("\r\f"));
                 }},
        BadInput{"MostNegativeTabStop",
                 [] { return std::string("\tx\n"); },
                 {"-c", "-ss", "-t-32768"},
                 0,
                 [](const testing::Ran& ran) {
                   // Five blanks of margin, then the tab's 32768, one more than a signed 16-bit
                   // number can hold.
                   EXPECT_EQ(std::string(5 + 32768, ' ') + "x\r\n     \r\f", ran.out);
                 }},
        BadInput{"OnlyFormFeeds",
                 [] { return std::string(1000, '\f'); },
                 {"-c", "-ss"},
                 0,
                 [](const testing::Ran& ran) {
                   EXPECT_EQ(1000u, count(ran.out, "\r\f"));
                   // One page more than the page ends counted above.
                   EXPECT_NE(std::string::npos, ran.err.find("***** 1001 pages-OK"));
                 }},
        BadInput{"SmallestLimits",
                 [] { return std::string("a\nb\nc\n"); },
                 {"-c", "-ss", "-f1", "-p1"},
                 0,
                 [](const testing::Ran& ran) { EXPECT_EQ(3u, count(ran.out, "\r\f")); }},
        BadInput{"CarriageReturnLineEndsJoinTheText",
                 [] { return std::string("ab\rcd\r"); },
                 {"-c", "-ss"},
                 0,
                 [](const testing::Ran& ran) { EXPECT_EQ("     abcd\r\n     \r\f", ran.out); }},
        BadInput{"FullDisk",
                 [] { return std::string("a\n\fb\n"); },
                 {"-c", "-sf/dev/full"},
                 2,
                 [](const testing::Ran& ran) {
                   // On Linux every write to /dev/full fails with ENOSPC, whose text ends the
                   // message.
                   EXPECT_NE(
                       std::string::npos,
                       ran.err.find("***** error writing /dev/full: No space left on device"));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, FileThatCannotBeReadFailsTheJob) {
  // Opening and seeking succeed here, but every read fails. (A leading
  // slash would make the name an option.)
  testing::Ran ran = testing::run_flipwise({"-c", "-ss", "proc/self/mem"}, "", "/");
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos,
            ran.err.find("***** error reading proc/self/mem: Input/output error\n"))
      << ran.err;
  // Not even a margin or a page end may come out before the failed read is noticed.
  EXPECT_EQ("", ran.out);
}

}  // namespace
}  // namespace flipwise
