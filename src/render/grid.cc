/*
 * Derives the type size from two limits, the height of a row and the width of the columns, then
 * the margins and the column count from that size.
 */
#include "render/grid.h"

#include <algorithm>
#include <cmath>

namespace flipwise {
namespace {

constexpr double border = 18;

// Whole columns in `room`, with a little slack for the widths divided out
// of the same figure.
int whole(double room, double column) { return static_cast<int>(std::floor(room / column + 1e-6)); }

}  // namespace

Grid lay_out_grid(const Paper& paper, int rows, int columns, double advance, double smallest) {
  Grid grid;
  grid.paper = paper;
  grid.rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  const double high = paper.height - 2 * border, wide = paper.width - 2 * border;
  grid.row_pitch = std::min(72.0 / 6, high / grid.rows);
  const double most = grid.row_pitch / line_spacing;
  // For 66 rows and 80 columns on A4 at an advance of 0.6, the rows allow 12 / 1.15 = 10.43 and
  // the columns 559.276 / 48 = 11.65, so 10.43 it is.
  grid.font_size = std::min(most, std::max(wide / (columns * advance), smallest));
  grid.column_width = grid.font_size * advance;
  const double block = std::min(wide, columns * grid.column_width);
  grid.left = border + (wide - block) / 2;
  grid.top = border + (high - grid.rows * grid.row_pitch) / 2;
  // Counted up to the right border, so more may fit than were asked for.
  grid.columns = whole(paper.width - border - grid.left, grid.column_width);
  return grid;
}

int columns_at(const Paper& paper, double size, double advance) {
  return std::max(whole(paper.width - 2 * border, size * advance), 1);
}

}  // namespace flipwise
