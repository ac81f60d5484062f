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
        pages_a_side_(setup.pages_a_side),
        one_above_the_other_(setup.one_above_the_other),
        // A sheet of two pages a side is read like a book, turned over on
        // its short edge: its backs are drawn turned, against the flip of
        // one page a side (-eu turns them back).
        pages_(setup.output, fonts, coding_of(setup), setup.one_document,
               setup.settings.turn_backs != (setup.pages_a_side > 1), setup.name) {
    pages_.set_created(setup.created);
  }

  Sink& sink() override { return pages_; }

  // The grid is the line printer's page: the form length down (or the
  // sheet, if longer); across, the page width and the larger margin, wider
  // for longer lines up to the widest carriage in small print.
  std::string lay_out(const FileStatistics& stats, const SheetPlan& plan) override {
    const Settings& s = settings_;
    const int rows = std::max<int>(s.form_length, s.top_margin + s.page_length);
    const int64_t margin = std::max<int>(std::max<int>(s.odd_left_margin, s.even_left_margin), 0);
    const int64_t width = s.page_width + margin, longest = stats.max_line_len + margin;
    const Paper page = page_paper();
    const int64_t carriage =
        std::min<int64_t>(widest_carriage, columns_at(page, small_print, fonts_.advance()));
    const int64_t wanted = std::max(width, std::min(longest, carriage));
    const int columns = static_cast<int>(std::clamp<int64_t>(wanted, 1, 1 << 20));
    const Grid grid = lay_out_grid(page, rows, columns, fonts_.advance());
    if (pages_a_side_ > 1)
      pages_.set_two_a_side(grid, paper_, one_above_the_other_);
    else
      pages_.set_grid(grid);
    std::string said = paper_note_ + two_a_side(plan) + "***** PDF pages on " + paper_name_ +
                       (pages_a_side_ > 1 ? ", two a side" : "") + ": " +
                       std::to_string(grid.rows) + " rows of " + std::to_string(grid.columns) +
                       " columns, " + fonts_.font(0).family + " at " + points(grid.font_size) +
                       " points, lines " + points(grid.row_pitch) + " points apart\n";
    if (longest > grid.columns)
      said += "***** lines of more than " + std::to_string(grid.columns) +
              " columns, margin included, are cut at the paper's edge" + landscape_hint() + "\n";
    return said;
  }

  // The paper of one page: the sheet, or half of it.
  Paper page_paper() const {
    if (pages_a_side_ == 1) return paper_;
    return one_above_the_other_ ? Paper{paper_.width, paper_.height / 2}
                                : Paper{paper_.width / 2, paper_.height};
  }

  // What two pages a side come to: the pages and the sheets, and how a
  // booklet is folded.
  std::string two_a_side(const SheetPlan& plan) const {
    if (pages_a_side_ == 1 || plan.input().files.empty()) return {};
    const int pages = plan.highest(0) == 0 ? 0 : plan.highest(0) - plan.lowest(0) + 1;
    const int sheets = plan.sheets_of(0);
    const std::string counted = std::to_string(pages) + (pages == 1 ? " page" : " pages") + " on " +
                                std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets");
    const std::string where = paper_name_ + (one_above_the_other_ ? ", one above the other" : "");
    if (!plan.booklet()) return "***** 2 pages a side on " + where + ": " + counted + "\n";
    const int signatures = plan.signature_count(0);
    if (signatures <= 1)
      return "***** a booklet on " + where + ": " + counted + ", folded in the middle\n";
    return "***** a booklet on " + where + ": " + counted + ", in " + std::to_string(signatures) +
           " signatures of " + std::to_string(settings_.signature_sheets) +
           " sheets (the last of " +
           std::to_string(sheets - (signatures - 1) * settings_.signature_sheets) +
           "): fold each in the middle on its own, and lay them in order\n";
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
  int pages_a_side_;
  bool one_above_the_other_;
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
