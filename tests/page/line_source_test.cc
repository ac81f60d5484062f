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
  EXPECT_TRUE(line.empty());
  return sizes;
}

struct PieceCase {
  std::string text;
  std::vector<std::size_t> sizes;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.text.size() << " bytes"; }

class NextLine : public ::testing::TestWithParam<PieceCase> {};

TEST_P(NextLine, HandsOverAtMost255BytesAPiece) {
  for (std::size_t step : {1u, 7u, 100000u})
    EXPECT_EQ(GetParam().sizes, piece_sizes(GetParam().text, step)) << "step " << step;
}

INSTANTIATE_TEST_SUITE_P(Pieces, NextLine,
                         ::testing::Values(PieceCase{"", {}}, PieceCase{"a\nb\n", {2, 2}},
                                           PieceCase{"a\nlast", {2, 4}},
                                           PieceCase{std::string(600, 'x') + "\n", {255, 255, 91}},
                                           // A piece of 255 takes the line feed right behind it.
                                           PieceCase{std::string(255, 'x') + "\ny\n", {256, 2}},
                                           PieceCase{std::string(510, 'x') + "\n", {255, 256}},
                                           PieceCase{std::string(255, 'x'), {255}},
                                           PieceCase{std::string(254, 'x') + "\n\n", {255, 1}}));

TEST(LineSource, ReadsRecordsOfAnyLengthAndStartsAgain) {
  const std::string big(100000, 'z');
  StringSource source("1234" + big + "tail");
  LineSource lines(source);
  char field[4];
  ASSERT_TRUE(lines.read_exact(sizeof field, field));
  EXPECT_EQ("1234", std::string(field, sizeof field));
  std::string text;
  ASSERT_TRUE(lines.read_exact(big.size(), text));
  EXPECT_EQ(big, text);
  EXPECT_FALSE(lines.at_end());
  EXPECT_FALSE(lines.read_exact(5, text));
  EXPECT_EQ("tail", text);
  EXPECT_TRUE(lines.at_end());
  ASSERT_TRUE(lines.rewind());
  ASSERT_TRUE(lines.read_exact(sizeof field, field));
  EXPECT_EQ("1234", std::string(field, sizeof field));
}

}  // namespace
}  // namespace flipwise
