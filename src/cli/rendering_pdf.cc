// Rendered pages through cairo: the fonts found once a run, the grid laid
// out for each file.
#include <algorithm>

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

class PdfRendering : public Rendering {
 public:
  PdfRendering(const RenderingSetup& setup, FontSet& fonts)
      : settings_(setup.settings),
        fonts_(fonts),
        paper_(setup.paper ? Paper{setup.paper->width, setup.paper->height} : Paper{}),
        pages_(setup.output, fonts, coding_of(setup), setup.one_document, setup.settings.turn_backs,
               setup.name) {}

  Sink& sink() override { return pages_; }

  // The grid is the line printer's page: the form length down (or the
  // sheet, if longer), the longest line and the larger margin across.
  std::string lay_out(const FileStatistics& stats) override {
    const Settings& s = settings_;
    const int rows = std::max<int>(s.form_length, s.top_margin + s.page_length);
    const int64_t longest = std::max<int64_t>(s.page_width, stats.max_line_len);
    const int64_t wanted = longest + std::max<int>(s.odd_left_margin, s.even_left_margin);
    const int columns = static_cast<int>(std::min<int64_t>(wanted, 1 << 20));
    const Grid grid = lay_out_grid(paper_, rows, columns, fonts_.advance());
    pages_.set_grid(grid);
    if (grid.columns >= columns) return {};
    return "***** lines of more than " + std::to_string(grid.columns) +
           " columns, margin included, do not fit the paper even in the smallest font (5 "
           "points): they are cut at its edge\n";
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
  const Settings& settings_;
  FontSet& fonts_;
  Paper paper_;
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
