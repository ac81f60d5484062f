// A file's sheet plan as its settings ask for it, and in the report's words.
#pragma once

#include <string>

#include "job/sheet_plan.h"
#include "page/settings.h"

namespace flipwise {

// The plan of one file of `pages` pages, as `settings` asks.
PlanInput plan_input_of(const Settings& settings, int pages);

// True for both sides, backs in page order, every page, one copy, one
// flip: what the program does without -e, -a, -n and -k.
bool is_default(const Settings& settings);

// The plan in words, for the report: "sides: fronts only; pages 7 to 20";
// with batches, the sheets of the file's `pages` and the batches they come
// to (none said when 0).
std::string describe(const Settings& settings, int pages = 0);

}  // namespace flipwise
