/*
 * Asks libcups whether a named destination exists.
 */
#include "platform/print_queues.h"

#include <cups/cups.h>

namespace flipwise {

bool is_print_queue(const std::string& name) {
  if (name.empty()) return false;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  // A failed lookup gives null, so the count is 0.
  cupsFreeDests(dest ? 1 : 0, dest);
  return dest != nullptr;
}

}  // namespace flipwise
