// A job's pages rendered as PDF (-mpdf): a sink in front of the job's
// output, laid out once the analysis has measured the file.
#pragma once

#include <array>
#include <ctime>
#include <memory>
#include <string>

#include "job/sheet_plan.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/sink.h"
#include "platform/paper.h"

namespace flipwise {

struct RenderingSetup {
  Sink& output;              // where the PDF goes
  const Settings& settings;  // this job's
  std::string name;          // the file's, as the info line shows it
  bool one_document;         // a file or standard output: the fronts and backs in one PDF
  PaperSize paper;
  std::string paper_note;   // why the paper is not the one asked for (may be empty)
  std::time_t created = 0;  // the run's time, the document's date
  // Two pages a side (--two-up, --booklet): side by side on `paper`, or one
  // above the other when the pages are turned.
  int pages_a_side = 1;
  bool one_above_the_other = false;
  // How the text's bytes stand for characters: Latin-1, UTF-8, or a code
  // page's, as `characters` says.
  enum class Coding { latin1, utf8, code_page } coding = Coding::latin1;
  std::array<char32_t, 256> characters = {};
};

class Rendering {
 public:
  virtual ~Rendering() = default;
  // What the job writes its pages to.
  virtual Sink& sink() = 0;
  // Lays the grid out for the file the analysis measured, printed as
  // `plan` says; gives the lines the report adds: the paper, the pages a
  // side, grid and font, and the lines too long for the paper.
  virtual std::string lay_out(const FileStatistics& stats, const SheetPlan& plan) = 0;
  // What the pages came to, once printed: rows cut, characters no font has.
  virtual std::string printed() const = 0;
};

// Fails with the cause: not built in, or no fixed-pitch font.
Opened<Rendering> open_rendering(const RenderingSetup& setup);

}  // namespace flipwise
