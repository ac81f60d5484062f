/*
 * Turns the settings into a plan of sides, pages, copies and batches, and answers questions about
 * it. Odd pages are fronts and even pages are backs throughout. plan_sides() comes first: it
 * widens a two-sided range to whole sheets, and the page tests and counts work from that widened
 * range.
 */
#include "job/sides.h"

#include <algorithm>

namespace flipwise {

SidePlan plan_sides(const Settings& s) {
  SidePlan plan{s.print_fronts, s.print_backs, s.reverse_backs, s.first_page,
                s.last_page,    s.copies,      s.batch_sheets};
  if (plan.fronts && plan.backs) {
    // Pages 4 to 7 become 3 to 8, so that each sheet has both its pages in the range. A one-sided
    // plan keeps the range as given.
    if (plan.first % 2 == 0) --plan.first;
    if (plan.last && *plan.last % 2 != 0) ++*plan.last;
  }
  return plan;
}

bool in_range(const SidePlan& plan, int number) {
  return number >= plan.first && (!plan.last || number <= *plan.last);
}

bool prints_page(const SidePlan& plan, int number) {
  return in_range(plan, number) && (number % 2 != 0 ? plan.fronts : plan.backs);
}

bool is_default(const SidePlan& plan) {
  return plan.fronts && plan.backs && !plan.reverse && plan.first <= 1 && !plan.last &&
         plan.copies == 1 && plan.batch_sheets <= 0;
}

int sheets_printed(const SidePlan& plan, int pages) {
  // The range is cut to the pages the file has. Pages 5 to 10 of a 9-page file give (9 - 5 + 2) /
  // 2 = 3 sheets, the last without a back, and two copies make 6.
  const int first = std::max(plan.first, 1), last = plan.last ? std::min(*plan.last, pages) : pages;
  return last < first ? 0 : (last - first + 2) / 2 * std::max(plan.copies, 1);
}

std::string describe(const SidePlan& plan, int pages) {
  const char* reversed =
      " in reverse order, with a blank back first when the last sheet has no back";
  std::string words = "sides: ";
  if (!plan.backs)
    words += "fronts only";
  else if (!plan.fronts)
    words.append("backs only").append(plan.reverse ? reversed : "");
  else
    words.append("fronts, then backs").append(plan.reverse ? reversed : "");
  if (plan.first > 1 || plan.last)
    words += "; pages " + std::to_string(plan.first < 1 ? 1 : plan.first) + " to " +
             (plan.last ? std::to_string(*plan.last) : "the end");
  if (plan.copies > 1) words += "; " + std::to_string(plan.copies) + " copies";
  if (plan.fronts && plan.backs && plan.batch_sheets > 0) {
    const int sheets = sheets_printed(plan, pages);
    // Rounded up, since a last batch may be part full: 7 sheets in batches of at most 3 make (7 +
    // 2) / 3 = 3. The sheets already include the copies.
    const int batches = (sheets + plan.batch_sheets - 1) / plan.batch_sheets;
    words += "; in " +
             (pages > 0 ? std::to_string(batches) + " batch" + (batches == 1 ? "" : "es") + " "
                        : std::string("batches ")) +
             "of at most " + std::to_string(plan.batch_sheets) + " sheets";
  }
  return words;
}

}  // namespace flipwise
