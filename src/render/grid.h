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
  double border = 18;  // 1/4 inch on each side
  double row_pitch = 12;
  double column_width = 7.2;
  double font_size = 12;
  int rows = 66;    // a page holds; the next row begins a new page
  int columns = 0;  // fit across; a line's characters past them are cut
};

// Lays out `rows` rows and `columns` columns on `paper` as a line printer
// would print them: 6 rows and 10 columns an inch when they fit within the
// border, else closer, so that they fit exactly. The font, whose advance
// is `advance` times its size, fills a column (and no more than a row); it
// stops shrinking at 5 points, and then fewer columns fit.
Grid lay_out_grid(const Paper& paper, int rows, int columns, double advance);

}  // namespace flipwise
