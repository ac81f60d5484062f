#include "render/grid.h"

#include <gtest/gtest.h>

namespace flipwise {
namespace {

struct GridCase {
  const char* name;
  Paper paper;
  int rows, columns;
  double row_pitch, column_width, font_size;
  int columns_fit;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class LayOut : public ::testing::TestWithParam<GridCase> {};

// 6 rows and 10 columns an inch when they fit within the border of 1/4
// inch; closer when not, so that they fit exactly; a font no smaller than
// 5 points, and then fewer columns fit.
TEST_P(LayOut, IsTheLinePrintersPage) {
  const GridCase& c = GetParam();
  const double advance = 0.6;  // a fixed-pitch font's, as a share of its size
  const Grid grid = lay_out_grid(c.paper, c.rows, c.columns, advance);
  EXPECT_NEAR(c.row_pitch, grid.row_pitch, 1e-3);
  EXPECT_NEAR(c.column_width, grid.column_width, 1e-3);
  EXPECT_NEAR(c.font_size, grid.font_size, 1e-3);
  EXPECT_EQ(c.columns_fit, grid.columns);
  EXPECT_EQ(18, grid.border);
}

const Paper a4{595.276, 841.89}, letter{612, 792};

INSTANTIATE_TEST_SUITE_P(Papers, LayOut,
                         ::testing::Values(GridCase{"A4Fits", a4, 66, 75, 12, 7.2, 12, 77},
                                           GridCase{"LetterSqueezesTheRows", letter, 66, 75,
                                                    756.0 / 66, 7.2, 756.0 / 66, 80},
                                           GridCase{"WideLinesShrinkTheFont", a4, 66, 155, 12,
                                                    559.276 / 155, 559.276 / 155 / 0.6, 155},
                                           GridCase{"NoSmallerThanFivePoints", a4, 66, 400, 12, 3,
                                                    5, 186},
                                           GridCase{"OneRowAtLeast", a4, 0, 80, 12, 559.276 / 80,
                                                    559.276 / 80 / 0.6, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
