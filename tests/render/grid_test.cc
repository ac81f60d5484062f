#include "render/grid.h"

#include <gtest/gtest.h>

namespace flipwise {
namespace {

struct GridCase {
  const char* name;
  Paper paper;
  int rows, columns;
  double row_pitch, font_size, left, top;
  int columns_fit;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class LayOut : public ::testing::TestWithParam<GridCase> {};

// Type a reader finds ordinary: rows 6 an inch at most and 1.15 times the
// type apart at least, the font's own advance from column to column, and
// the room left over shared by the margins.
TEST_P(LayOut, SetsOrdinaryType) {
  const GridCase& c = GetParam();
  const double advance = 0.6;  // a fixed-pitch font's, as a share of its size
  const Grid grid = lay_out_grid(c.paper, c.rows, c.columns, advance);
  EXPECT_NEAR(c.row_pitch, grid.row_pitch, 1e-3);
  EXPECT_NEAR(c.font_size, grid.font_size, 1e-3);
  EXPECT_NEAR(c.font_size * advance, grid.column_width, 1e-3);
  EXPECT_NEAR(c.left, grid.left, 1e-3);
  EXPECT_NEAR(c.top, grid.top, 1e-3);
  EXPECT_EQ(c.columns_fit, grid.columns);
  EXPECT_GE(grid.row_pitch, 1.15 * grid.font_size - 1e-9);
}

const Paper a4{595.276, 841.89}, letter{612, 792}, a4_turned{841.89, 595.276};

INSTANTIATE_TEST_SUITE_P(
    Papers, LayOut,
    ::testing::Values(
        // 66 rows of 12 points leave 13.9 points, half above and half below;
        // 75 columns of 6.26 points leave 89.7 across.
        GridCase{"A4", a4, 66, 75, 12, 12 / 1.15, 62.855, 24.945, 82},
        GridCase{"LetterSqueezesTheRows", letter, 66, 75, 756.0 / 66, 756.0 / 66 / 1.15, 81.889, 18,
                 85},
        GridCase{"TurnedA4", a4_turned, 66, 85, 559.276 / 66, 559.276 / 66 / 1.15, 233.046, 18,
                 133},
        GridCase{"WideLinesShrinkTheType", a4, 66, 155, 12, 559.276 / 155 / 0.6, 18, 24.945, 155},
        GridCase{"NoSmallerThanFivePoints", a4, 66, 400, 12, 5, 18, 24.945, 186},
        // 200 rows need type under 5 points, or they would overlap.
        GridCase{"ManyRows", a4, 200, 80, 805.89 / 200, 805.89 / 200 / 1.15, 213.545, 18, 173},
        GridCase{"OneRowAtLeast", a4, 0, 80, 12, 12 / 1.15, 47.203, 414.945, 84}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColumnsAt, FitTheWidthWithinTheBorder) {
  EXPECT_EQ(155, columns_at(a4, 6, 0.6));  // 559.3 points of 3.6
  EXPECT_EQ(1, columns_at(a4, 1000, 0.6));
}

}  // namespace
}  // namespace flipwise
