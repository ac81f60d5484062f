// Looking at a PDF as a reader would, through poppler's tools.
#pragma once

#include <string>
#include <vector>

#include "program.h"

namespace flipwise::testing {

// True when pdfinfo, pdffonts, pdftotext and pdftoppm are installed; else
// the reason to skip.
std::string poppler_missing();

// True when a font the program's runs see (test_fonts_config()) matches
// the fontconfig `pattern` ("Noto Sans Mono", ":charset=65e5"). Throws
// where fontconfig's tools are not installed: not knowing is no answer.
bool font_installed(const std::string& pattern);

struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;  // of the first page, in points
  std::string created;           // as pdfinfo shows the date: "Sat Dec 26 02:58:04 2026 UTC"
};
PdfInfo pdf_info(const std::string& path);

// The lines pdffonts lists for the fonts, and whether all are embedded.
struct PdfFonts {
  std::vector<std::string> names;
  bool all_embedded = false;
};
PdfFonts pdf_fonts(const std::string& path);

// The text pdftotext reads from the PDF, `options` given ("-layout").
std::string pdf_plain_text(const std::string& path, const std::string& options = "");

// Where a page's grid is: its first column and row from the paper's left
// and top edges, and their widths, in points.
struct GridPlace {
  double left = 18, top = 18;
  double column = 7.2, pitch = 12;
};

// Each page's text as rows of characters on the grid its words stand on:
// a word at x, y is put at column (x - left) / column width and row
// (y - top) / row pitch; rows end without trailing blanks.
using PageText = std::vector<std::string>;
std::vector<PageText> pdf_text_grid(const std::string& path, const GridPlace& grid);

// The words of page `page` (from 1) where pdftotext finds them, in points
// from the top left corner.
struct Word {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
};
std::vector<Word> pdf_words(const std::string& path, int page = 1);

// The ink of each glyph drawn on page `page` (from 1), in the order drawn,
// as poppler's vector output places the glyphs' outlines: points from the
// top left corner, so `top` is less than `bottom`. Glyphs that draw
// nothing (a blank) are left out.
struct GlyphInk {
  double left = 0, top = 0, right = 0, bottom = 0;
  double centre() const { return (left + right) / 2; }
};
std::vector<GlyphInk> pdf_glyph_inks(const std::string& path, int page = 1);

// A FONTCONFIG_FILE like test_fonts_config() but with `family` first for
// "monospace"; made in `dir`.
std::string fonts_config_preferring(const std::string& family, const ScratchDir& dir);

// The advance of the fixed-pitch font the program's runs find first (see
// test_fonts_config()), as a share of its size: Noto Sans Mono's, else
// DejaVu Sans Mono's.
double fixture_font_advance();

// Page `page` (from 1) as gray pixels at `dpi`, a row after another.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // The first column and row with a dark pixel, or -1 when the page is blank.
  int first_dark_column() const;
  int first_dark_row() const;
};
Raster pdf_raster(const std::string& path, int page, int dpi = 72);

// The raw stream's sheets as a virtual line printer shows them: rows split
// at CR LF, sheets at CR FF, each row without its trailing blanks.
std::vector<PageText> stream_sheets(const std::string& bytes);

}  // namespace flipwise::testing
