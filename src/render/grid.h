// Where the rows and columns of a line printer's page fall on the paper.
#pragma once

namespace flipwise {

// A sheet of paper, in points (1/72 inch), portrait.
struct Paper {
  double width = 595.276;  // A4
  double height = 841.89;
};

// The grid of a page, in points from the top left corner of the paper.
struct Grid {
  Paper paper;
  double left = 18;  // where the first column begins
  double top = 18;   // where the first row begins
  double row_pitch = 12;
  double column_width = 7.2;
  double font_size = 12;
  int rows = 66;    // a page holds; the next row begins a new page
  int columns = 0;  // fit across; a line's characters past them are cut
};

// Lays out `rows` rows and `columns` columns on `paper` within a border of
// 1/4 inch, in a fixed-pitch font whose advance is `advance` times its
// size: rows at most 6 an inch, the type no larger than leaves 1.15 times
// its size from one row to the next, its own advance the column width, and
// what room is left over given evenly to the margins. The type is no
// smaller than `smallest` points, and then fewer columns fit, unless the
// rows need it smaller still (they never overlap).
Grid lay_out_grid(const Paper& paper, int rows, int columns, double advance, double smallest = 5);

// The most columns that fit across `paper` in type of `size` points.
int columns_at(const Paper& paper, double size, double advance);

// Rows are this many times the type size apart, or more.
constexpr double line_spacing = 1.15;

}  // namespace flipwise
