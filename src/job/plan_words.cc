/*
 * Turns one file's settings into the input of a sheet plan, then questions such plans to tell
 * whether the settings are the defaults and to word them for the report. Page ranges are judged
 * against a huge page count, so they don't depend on the file's length; the real count serves only
 * for sheets and batches.
 */
#include "job/plan_words.h"

#include <algorithm>

namespace flipwise {

// The braces fill `PlanInput` by position: files, sides, layout. Neighbouring flags swapped by
// mistake would still compile.
PlanInput plan_input_of(const Settings& s, int pages) {
  return {{{pages, s.first_page, s.last_page, s.copies}},
          {s.print_fronts, s.print_backs, s.reverse_backs, s.batch_sheets},
          {s.pages_a_side, s.booklet, s.signature_sheets}};
}

bool is_default(const Settings& s) {
  // -a2 with both sides prints from page 1: every page.
  const bool every_page = SheetPlan(plan_input_of(s, 1 << 28)).lowest(0) <= 1 && !s.last_page;
  return s.print_fronts && s.print_backs && !s.reverse_backs && every_page && s.copies == 1 &&
         s.batch_sheets <= 0 && s.pages_a_side == 1;
}

std::string describe(const Settings& s, int pages) {
  const char* reversed =
      " in reverse order, with a blank back first when the last sheet has no back";
  std::string words = "sides: ";
  if (!s.print_backs)
    words += "fronts only";
  else if (!s.print_fronts)
    words.append("backs only").append(s.reverse_backs ? reversed : "");
  else
    words.append("fronts, then backs").append(s.reverse_backs ? reversed : "");
  // The range as printed: widened to whole sheets when both sides print.
  const SheetPlan whole(plan_input_of(s, 1 << 28));
  const bool none = whole.highest(0) == 0;  // a range with no page: as asked
  // With no last page, "the end" is said, since `highest` would only reflect the huge count. So
  // -a2 with both sides reads "pages 1 to the end".
  if (s.first_page > 1 || s.last_page)
    words += "; pages " + std::to_string(none ? std::max(s.first_page, 1) : whole.lowest(0)) +
             " to " +
             (!s.last_page ? std::string("the end")
                           : std::to_string(none ? *s.last_page : whole.highest(0)));
  if (s.copies > 1) words += "; " + std::to_string(s.copies) + " copies";
  // Ten pages, one copy, one page a side and batches of 2 give "; 5 sheets, in 3 batches of at
  // most 2 sheets".
  if (s.print_fronts && s.print_backs && s.batch_sheets > 0) {
    const SheetPlan plan(plan_input_of(s, pages));
    const std::string most =
        std::to_string(s.batch_sheets) + (s.batch_sheets == 1 ? " sheet" : " sheets");
    const long sheets = plan.sheets();
    words += pages > 0 ? "; " + std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") +
                             ", in " + std::to_string(plan.batches()) +
                             (plan.batches() == 1 ? " batch" : " batches") + " of at most " + most
                       : "; in batches of at most " + most;
  }
  return words;
}

}  // namespace flipwise
