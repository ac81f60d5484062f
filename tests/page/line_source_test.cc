/*
 * Checks how LineSource splits a byte source into lines, hands out raw bytes and moves about in
 * it. next_line is run over sources that refill in small and large steps, and the piece sizes must
 * not depend on the step. take, rewind and seek are checked by joining the bytes they give and
 * comparing them with the text stored. The backward tests also bound how much is read from the
 * source, and in how many calls.
 */
#include "page/line_source.h"
#include "memory_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flipwise {
namespace {

// Hands its text over a few bytes at a time, so that lines cross refills.
class TrickleSource : public ByteSource {
 public:
  TrickleSource(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    // The smallest of the room offered, the step and what is left; at the end of the text this is
    // 0, which tells the caller there is no more.
    std::size_t count = std::min({capacity, step_, text_.size() - at_});
    text_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::vector<std::size_t> piece_sizes(const std::string& text, std::size_t step) {
  TrickleSource source(text, step);
  LineSource lines(source);
  std::vector<std::size_t> sizes;
  std::string line;
  while (lines.next_line(line)) sizes.push_back(line.size());
  // The call that finds no more input must also leave the line empty, not holding the last piece.
  EXPECT_TRUE(line.empty());
  return sizes;
}

struct PieceCase {
  std::string text;
  std::vector<std::size_t> sizes;
};

// googletest calls this to print a parameter; the size stands in for texts of up to 601 bytes.
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.text.size() << " bytes"; }

class NextLine : public ::testing::TestWithParam<PieceCase> {};

TEST_P(NextLine, HandsOverAtMost255BytesAPiece) {
  // 100000 is more than any case holds, so the step never cuts the text there, while 1 and 7 make
  // pieces cross refills.
  for (std::size_t step : {1u, 7u, 100000u})
    EXPECT_EQ(GetParam().sizes, piece_sizes(GetParam().text, step)) << "step " << step;
}

// The limit of 255 leaves out a line feed right behind the piece. 600 x and a line feed give 255 +
// 255 + 91. With 510 x, the first piece is followed by another x and stays at 255, the second
// takes the line feed and has 256. With 254 x, the first line feed makes 255, so the second is a
// line of its own.
INSTANTIATE_TEST_SUITE_P(Pieces, NextLine,
                         ::testing::Values(PieceCase{"", {}}, PieceCase{"a\nb\n", {2, 2}},
                                           PieceCase{"a\nlast", {2, 4}},
                                           PieceCase{std::string(600, 'x') + "\n", {255, 255, 91}},
                                           // A piece of 255 takes the line feed right behind it.
                                           PieceCase{std::string(255, 'x') + "\ny\n", {256, 2}},
                                           PieceCase{std::string(510, 'x') + "\n", {255, 256}},
                                           PieceCase{std::string(255, 'x'), {255}},
                                           PieceCase{std::string(254, 'x') + "\n\n", {255, 1}}));

TEST(LineSource, TakesBytesAsTheyLieAndStartsAgain) {
  const std::string big(100000, 'z');
  StringSource source("1234" + big + "tail");
  LineSource lines(source);
  EXPECT_EQ("1234", lines.take(4));
  // take may give fewer bytes than asked for, so the text is gathered over as many calls as it
  // needs.
  std::string text;
  while (text.size() < big.size()) text += lines.take(big.size() - text.size());
  EXPECT_EQ(big, text);
  EXPECT_EQ("tail", lines.take(10));
  EXPECT_EQ("", lines.take(10));
  ASSERT_TRUE(lines.rewind());
  EXPECT_EQ("1234", lines.take(4));
}

struct Reading {
  std::string bytes;
  std::uint64_t read;
  int reads;
};

// Stores the stretches one after another, then reads them back from the
// last to the first, as the backs in reverse order are, each found by
// where it starts.
Reading read_backwards(const std::vector<std::string>& stretches) {
  std::string all;
  std::vector<std::uint64_t> starts;
  for (const std::string& stretch : stretches) {
    starts.push_back(all.size());
    all += stretch;
  }
  SeekableSource source(all);
  LineSource lines(source);
  Reading reading;
  for (std::size_t k = stretches.size(); k-- > 0;) {
    const std::uint64_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
    EXPECT_TRUE(lines.seek(starts[k], end));
    std::string back;
    // Asks only for what the stretch still lacks, so it never runs into the next one. An empty
    // take ends the loop, so input that stops early fails the comparison instead of looping
    // forever.
    for (std::string_view bytes; back.size() < end - starts[k] &&
                                 !(bytes = lines.take(end - starts[k] - back.size())).empty();)
      back += bytes;
    EXPECT_EQ(stretches[k], back) << "stretch " << k;
    reading.bytes += back;
  }
  reading.read = source.bytes_read();
  reading.reads = source.reads();
  return reading;
}

TEST(LineSource, ReadsStretchesBackwardsLargeOrSmall) {
  std::vector<std::string> stretches;
  for (int i = 0; i < 40; ++i)
    stretches.push_back(std::string(i % 7 == 0 ? 70000 : 10 + i, static_cast<char>('a' + i % 26)));
  read_backwards(stretches);
}

// Pages of a few kilobytes each: each byte read about once, in blocks that
// hold many pages, not a read for each page.
TEST(LineSource, ReadsStretchesBackwardsTakingEachByteAboutOnce) {
  std::vector<std::string> stretches;
  std::size_t size = 0;
  for (int i = 0; i < 200; ++i) {
    stretches.push_back(std::string(3000 + 40 * (i % 20), static_cast<char>('a' + i % 26)));
    size += stretches.back().size();
  }
  const Reading reading = read_backwards(stretches);
  // The stretches have 3000 to 3760 bytes, 676000 together, so fewer than 845000 bytes may be
  // read, in fewer than 50 reads.
  EXPECT_LT(reading.read, size + size / 4);
  EXPECT_LT(reading.reads, static_cast<int>(stretches.size() / 4));
}

}  // namespace
}  // namespace flipwise
