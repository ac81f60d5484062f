/*
 * Fits a printer-style grid of rows and columns to a sheet: it caps both pitches, derives the font
 * size from them, then counts the columns that fit.
 */
#include "render/grid.h"

#include <algorithm>
#include <cmath>

namespace flipwise {

Grid lay_out_grid(const Paper& paper, int rows, int columns, double advance) {
  constexpr double smallest_font = 5;
  Grid grid;
  grid.paper = paper;
  grid.rows = std::max(rows, 1);
  const double high = paper.height - 2 * grid.border, wide = paper.width - 2 * grid.border;
  grid.row_pitch = std::min(72.0 / 6, high / grid.rows);
  grid.column_width = std::min(72.0 / 10, wide / std::max(columns, 1));
  grid.font_size = std::min(grid.column_width / advance, grid.row_pitch);
  if (grid.font_size < smallest_font) {
    grid.font_size = smallest_font;
    // With an advance of 0.6, the 5-point floor makes columns 3 points wide, so A4's 559.276
    // points hold 186.
    grid.column_width = std::max(grid.column_width, smallest_font * advance);
  }
  // A little slack, as the widths above are divided out of the same figure.
  grid.columns = static_cast<int>(std::floor(wide / grid.column_width + 1e-6));
  return grid;
}

}  // namespace flipwise
