// Which pages a job prints, and on which side: the -e and -a options.
#pragma once

#include <optional>
#include <string>

#include "page/settings.h"

namespace flipwise {

struct SidePlan {
  bool fronts = true;
  bool backs = true;
  bool reverse = false;  // the backs last page first
  // The pages printed; when both sides print, widened to whole sheets (from
  // an odd page to an even one), or a back would land on the wrong sheet.
  int first = 1;
  std::optional<int> last;  // none: to the end
  int copies = 1;           // of the pages printed, with one flip
  int batch_sheets = 0;     // -k: the most sheets a flip; 0: one flip for all
};

// The plan the settings ask for.
SidePlan plan_sides(const Settings& settings);

// True when page `number` is in the plan's range, whichever its side.
bool in_range(const SidePlan& plan, int number);

// True when page `number` is printed: in the range, and on a side printed.
bool prints_page(const SidePlan& plan, int number);

// True for both sides, backs in page order, every page: what the program
// does without -e and -a.
bool is_default(const SidePlan& plan);

// The plan in words, for the report: "sides: fronts only; pages 7 to 20";
// with batches, how many the file's `pages` come to (none said when 0).
std::string describe(const SidePlan& plan, int pages = 0);

// The sheets the plan prints of a file of `pages` pages, all copies.
int sheets_printed(const SidePlan& plan, int pages);

}  // namespace flipwise
