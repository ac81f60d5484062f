/*
 * Runs poppler's and fontconfig's command line tools and turns what they print into values that
 * tests can compare. Each query goes through output_of(), which hands back standard output alone,
 * so a tool that fails shows up as empty or default results, not as an error. Printed text is
 * picked apart mainly with regular expressions, while pdf_raster() reads binary pixels.
 * pdf_text_grid() and stream_sheets() both finish with trim_rows(), so that a PDF's pages and a
 * raw stream's sheets have the same form and can be compared directly.
 */
#include "pdf.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "page/utf8.h"
#include "program.h"

namespace flipwise::testing {
namespace {

// The exit status is dropped and error messages are discarded: a command that cannot run gives an
// empty string, which the checks for installed tools rely on.
std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    // Appending by count keeps zero bytes, which are black pixels in the output pdf_raster()
    // reads.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

std::string unescaped(std::string text) {
  // "&amp;" comes last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand first
  // would turn it into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities)
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::string(entity).size(), character);
  return text;
}

// Puts `text` into `row` from column `column`, counting characters as the
// program does (a wide one two columns).
void put(std::string& row, std::size_t column, const std::string& text) {
  // Text is only ever appended: with "abc" in the row, a word for column 5 gets two blanks before
  // it, while one for column 2 follows the "c" at once.
  std::size_t columns = text_columns(row);
  if (columns < column) row.append(column - columns, ' ');
  row += text;
}

void trim_rows(std::vector<PageText>& pages) {
  for (PageText& page : pages) {
    // In a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
    // Only rows at the foot are then dropped; empty ones above keep their place.
    for (std::string& row : page) row.erase(row.find_last_not_of(' ') + 1);
    while (!page.empty() && page.back().empty()) page.pop_back();
  }
}

}  // namespace

// An empty result means that all four tools were found; otherwise the first one missing is named.
std::string poppler_missing() {
  for (const char* tool : {"pdfinfo", "pdffonts", "pdftotext", "pdftoppm"})
    if (output_of(std::string("command -v ") + tool).empty())
      return std::string(tool) + " is not installed (package poppler-utils)";
  return {};
}

bool font_installed(const std::string& pattern) {
  // Checked first, because without fc-list the query below would print nothing and look like a
  // font that is not there.
  if (output_of("command -v fc-list").empty())
    throw std::runtime_error("fc-list is not installed (package fontconfig)");
  return !output_of("FONTCONFIG_FILE='" + test_fonts_config() + "' fc-list '" + pattern + "'")
              .empty();
}

// A field whose line is not found keeps its default, so an unreadable file gives 0 pages.
PdfInfo pdf_info(const std::string& path) {
  const std::string text = output_of("pdfinfo '" + path + "'");
  PdfInfo info;
  std::smatch found;
  if (std::regex_search(text, found, std::regex("Pages: +([0-9]+)")))
    info.pages = std::stoi(found[1]);
  if (std::regex_search(text, found, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) {
    info.width = std::stod(found[1]);
    info.height = std::stod(found[2]);
  }
  if (std::regex_search(text, found, std::regex("CreationDate: +([^\n]+)")))
    info.created = found[1];
  return info;
}

std::string pdf_plain_text(const std::string& path, const std::string& options) {
  return output_of("pdftotext " + options + " '" + path + "' -");
}

PdfFonts pdf_fonts(const std::string& path) {
  std::istringstream lines(output_of("pdffonts '" + path + "'"));
  PdfFonts fonts;
  fonts.all_embedded = true;
  std::string line;
  // The first two lines are the column titles and the dashes under them.
  for (int skipped = 0; skipped < 2 && std::getline(lines, line); ++skipped) {
  }
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // The name ends at the first blank.
    fonts.names.push_back(line.substr(0, line.find(' ')));
    // The columns after the encoding: emb sub uni.
    fonts.all_embedded =
        fonts.all_embedded && std::regex_search(line, std::regex(" yes +yes +yes +[0-9]"));
  }
  // A list without fonts would otherwise count as all embedded. The pattern above also asks for
  // "yes" under sub and uni, so a font embedded whole makes this false too.
  fonts.all_embedded = fonts.all_embedded && !fonts.names.empty();
  return fonts;
}

std::vector<Word> pdf_words(const std::string& path, int page) {
  const std::string number = std::to_string(page);
  const std::string html =
      output_of("pdftotext -bbox -f " + number + " -l " + number + " '" + path + "' -");
  const std::regex item(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  std::vector<Word> words;
  for (auto at = std::sregex_iterator(html.begin(), html.end(), item); at != std::sregex_iterator();
       ++at) {
    const std::smatch& found = *at;
    words.push_back({std::stod(found[1]), std::stod(found[2]), std::stod(found[3]),
                     std::stod(found[4]), unescaped(found[5])});
  }
  return words;
}

// Works in two passes: first the box of each outline the SVG defines, then one shifted copy of
// that box for each place where the outline is used.
std::vector<GlyphInk> pdf_glyph_inks(const std::string& path, int page) {
  const std::string number = std::to_string(page);
  const std::string svg =
      output_of("pdftocairo -svg -f " + number + " -l " + number + " '" + path + "' -");
  // Each glyph's outline, by its id: the box of its points (control points
  // of curves included, a little wider than the ink at most).
  std::map<std::string, GlyphInk> outlines;
  const std::regex symbol("<symbol[^>]* id=\"([^\"]+)\">\\s*<path[^>]* d=\"([^\"]*)\"");
  const std::regex numbers("-?[0-9.]+");
  for (auto at = std::sregex_iterator(svg.begin(), svg.end(), symbol); at != std::sregex_iterator();
       ++at) {
    const std::string d = (*at)[2];
    std::vector<double> values;
    for (auto n = std::sregex_iterator(d.begin(), d.end(), numbers); n != std::sregex_iterator();
         ++n)
      values.push_back(std::stod(n->str()));
    // A blank has no points; it gets no box, and the second pass leaves it out.
    if (values.size() < 2) continue;
    GlyphInk box{values[0], values[1], values[0], values[1]};
    // The numbers are taken as x, y pairs, whatever path command they belong to.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      box.left = std::min(box.left, values[i]);
      box.right = std::max(box.right, values[i]);
      box.top = std::min(box.top, values[i + 1]);
      box.bottom = std::max(box.bottom, values[i + 1]);
    }
    outlines[(*at)[1]] = box;
  }
  std::vector<GlyphInk> inks;
  const std::regex use("<use xlink:href=\"#([^\"]+)\" x=\"(-?[0-9.]+)\" y=\"(-?[0-9.]+)\"");
  for (auto at = std::sregex_iterator(svg.begin(), svg.end(), use); at != std::sregex_iterator();
       ++at) {
    const auto outline = outlines.find((*at)[1]);
    if (outline == outlines.end()) continue;
    const double x = std::stod((*at)[2]), y = std::stod((*at)[3]);
    const GlyphInk& o = outline->second;
    // A box from 1, -7 to 5, 0 used at 100, 200 becomes 101, 193 to 105, 200.
    inks.push_back({o.left + x, o.top + y, o.right + x, o.bottom + y});
  }
  return inks;
}

std::string fonts_config_preferring(const std::string& family, const ScratchDir& dir) {
  dir.write("prefer.conf",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
            "  <alias binding=\"strong\">\n    <family>monospace</family>\n    <prefer><family>" +
                family + "</family></prefer>\n  </alias>\n</fontconfig>\n");
  return dir.file("prefer.conf");
}

double fixture_font_advance() {
  // Kept after the first call, so fc-list runs once. At 12 points the two advances are 7.2 and
  // about 7.22.
  static const double advance = font_installed("Noto Sans Mono") ? 0.6 : 1233.0 / 2048;
  return advance;
}

std::vector<PageText> pdf_text_grid(const std::string& path, const GridPlace& grid) {
  const std::string html = output_of("pdftotext -bbox '" + path + "' -");
  std::vector<PageText> pages;
  const std::regex item("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  for (auto at = std::sregex_iterator(html.begin(), html.end(), item); at != std::sregex_iterator();
       ++at) {
    const std::smatch& found = *at;
    // A page tag fills none of the groups, so it must be handled before the conversions below,
    // which throw on empty text.
    if (found.str(0) == "<page ") {
      pages.emplace_back();
      continue;
    }
    // Rounding to the nearest cell absorbs small offsets: with left 18 and column 7.2, a word at
    // 90.5 gives 10.07 and goes to column 10.
    const auto column =
        static_cast<long>(std::lround((std::stod(found[1]) - grid.left) / grid.column));
    const auto row = static_cast<long>(std::lround((std::stod(found[2]) - grid.top) / grid.pitch));
    if (pages.empty() || row < 0 || column < 0) continue;
    PageText& page = pages.back();
    if (page.size() <= static_cast<std::size_t>(row))
      page.resize(static_cast<std::size_t>(row) + 1);
    put(page[static_cast<std::size_t>(row)], static_cast<std::size_t>(column), unescaped(found[3]));
  }
  trim_rows(pages);
  return pages;
}

int Raster::first_dark_column() const {
  // Columns are the outer loop, so the first hit is the leftmost; 0 is black and 255 white.
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (at(x, y) < 128) return x;
  return -1;
}

int Raster::first_dark_row() const {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (at(x, y) < 128) return y;
  return -1;
}

Raster pdf_raster(const std::string& path, int page, int dpi) {
  const std::string number = std::to_string(page);
  const std::string pgm = output_of("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + number +
                                    " -l " + number + " '" + path + "'");
  Raster raster;
  std::istringstream in(pgm);
  std::string magic;
  int maximum = 0;
  in >> magic >> raster.width >> raster.height >> maximum;
  // Exactly one whitespace byte separates the header from the pixels; skipping more could swallow
  // pixels with the same values.
  in.get();
  // The empty raster returned here has no dark pixel, so it looks like a blank page to
  // first_dark_column() and first_dark_row().
  if (magic != "P5" || maximum != 255) return {};
  raster.pixels.resize(static_cast<std::size_t>(raster.width) *
                       static_cast<std::size_t>(raster.height));
  in.read(reinterpret_cast<char*>(raster.pixels.data()),
          static_cast<std::streamsize>(raster.pixels.size()));
  return raster;
}

std::vector<PageText> stream_sheets(const std::string& bytes) {
  std::vector<PageText> pages(1, PageText(1));
  for (const char c : bytes) {
    if (c == '\n')
      pages.back().emplace_back();
    else if (c == '\f')
      pages.emplace_back(1);
    else if (c != '\r')  // these streams have no text after a CR to strike over
      pages.back().back().push_back(c);
  }
  // A form feed opens a new sheet at once, so a stream ending in one leaves an untouched sheet
  // behind: "A\r\n\f" gives one sheet, and empty input none.
  if (pages.back().size() == 1 && pages.back()[0].empty()) pages.pop_back();
  trim_rows(pages);
  return pages;
}

}  // namespace flipwise::testing
