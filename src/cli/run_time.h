// The run time text shown by info-line item t.
#pragma once

#include <ctime>
#include <string>

namespace flipwise {

// "Tue Dec 22 03:16:00 2026": day and month names in English whatever the
// locale, the day of the month with a leading zero, no line end.
std::string format_run_time(const std::tm& local);

}  // namespace flipwise
