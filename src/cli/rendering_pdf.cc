// Rendered pages: the fonts found once a run, the grid laid out for each
// file.
#include <algorithm>
#include <charconv>

#include "cli/rendering.h"
#include "render/fonts.h"
#include "render/grid.h"
#include "render/pdf_pages.h"

namespace flipwise {
namespace {

// The run's fonts, found at the first job that renders: fontconfig looks
// them up for the whole process anyway.
FontSet* run_fonts(std::string& cause) {
  static Opened<FontSet> fonts = FontSet::open();
  cause = fonts.cause;
  return fonts.value.get();
}

TextCoding coding_of(const RenderingSetup& setup) {
  TextCoding coding;
  switch (setup.coding) {
    case RenderingSetup::Coding::latin1: coding.kind = TextCoding::latin1; break;
    case RenderingSetup::Coding::utf8: coding.kind = TextCoding::utf8; break;
    case RenderingSetup::Coding::code_page: coding.kind = TextCoding::code_page; break;
  }
  coding.characters = setup.characters;
  return coding;
}

// A wide line printer's carriage: the type shrinks to fit long lines only
// down to this many columns, and to no less than small print, so that one
// long line does not set the whole file in tiny type; longer lines are cut
// at the paper's edge. A width asked for is kept in smaller type still.
constexpr int widest_carriage = 132;
constexpr double small_print = 6;

std::string points(double value) {
  char text[16];
  return std::string(
      text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr);
}

class PdfRendering : public Rendering {
 public:
  PdfRendering(const RenderingSetup& setup, FontSet& fonts)
      : settings_(setup.settings),
        fonts_(fonts),
        paper_{setup.paper.width, setup.paper.height},
        paper_name_(setup.paper.name),
        paper_note_(setup.paper_note),
        pages_(setup.output, fonts, coding_of(setup), setup.one_document, setup.settings.turn_backs,
               setup.name) {
    pages_.set_created(setup.created);
  }

  Sink& sink() override { return pages_; }

  // The grid is the line printer's page: the form length down (or the
  // sheet, if longer); across, the page width and the larger margin, wider
  // for longer lines up to the widest carriage in small print.
  std::string lay_out(const FileStatistics& stats) override {
    const Settings& s = settings_;
    const int rows = std::max<int>(s.form_length, s.top_margin + s.page_length);
    const int64_t margin = std::max<int>(std::max<int>(s.odd_left_margin, s.even_left_margin), 0);
    const int64_t width = s.page_width + margin, longest = stats.max_line_len + margin;
    const int64_t carriage =
        std::min<int64_t>(widest_carriage, columns_at(paper_, small_print, fonts_.advance()));
    const int64_t wanted = std::max(width, std::min(longest, carriage));
    const int columns = static_cast<int>(std::clamp<int64_t>(wanted, 1, 1 << 20));
    const Grid grid = lay_out_grid(paper_, rows, columns, fonts_.advance());
    pages_.set_grid(grid);
    std::string said = paper_note_ + "***** PDF pages on " + paper_name_ + ": " +
                       std::to_string(grid.rows) + " rows of " + std::to_string(grid.columns) +
                       " columns, " + fonts_.font(0).family + " at " + points(grid.font_size) +
                       " points, lines " + points(grid.row_pitch) + " points apart\n";
    if (longest > grid.columns)
      said += "***** lines of more than " + std::to_string(grid.columns) +
              " columns, margin included, are cut at the paper's edge" + landscape_hint() + "\n";
    return said;
  }

  std::string printed() const override {
    std::string said;
    if (pages_.rows_cut() > 0)
      said += "***** rows cut at the paper's edge: " + std::to_string(pages_.rows_cut()) + '\n';
    if (pages_.characters_missing() > 0)
      said += "***** characters no installed font has, drawn as a replacement mark: " +
              std::to_string(pages_.characters_missing()) + '\n';
    return said;
  }

 private:
  // Wide listings fit better across the sheet's length.
  std::string landscape_hint() const {
    if (settings_.paper_turned) return {};
    return " (-z" + (settings_.paper_size.empty() ? std::string() : settings_.paper_size) +
           "l turns the paper on its side)";
  }

  const Settings& settings_;
  FontSet& fonts_;
  Paper paper_;
  std::string paper_name_;
  std::string paper_note_;
  PdfPages pages_;
};

}  // namespace

Opened<Rendering> open_rendering(const RenderingSetup& setup) {
  std::string cause;
  FontSet* fonts = run_fonts(cause);
  if (!fonts) return {nullptr, cause};
  return {std::make_unique<PdfRendering>(setup, *fonts), {}};
}

}  // namespace flipwise
