/*
 * Builds the run-time text from an already broken-down time, with fixed English name tables
 * instead of the locale's.
 */
#include "cli/run_time.h"

#include <cstdio>

namespace flipwise {

std::string format_run_time(const std::tm& local) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // tm_year counts from 1900, so 126 prints as 2026; the remainders bring a day or month number
  // past its table's end back inside.
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d", days[local.tm_wday % 7],
                months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

}  // namespace flipwise
