// What a page must look like on its sheet, worked out from the settings
// alone, apart from the page writer it checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/info_template.h"
#include "page/settings.h"

namespace flipwise::fuzzing {

struct Page {
  int16_t lead;                    // top blank lines
  std::vector<std::string> lines;  // each ending with its line feed
  bool printed;                    // false for the empty page after a last break
};

// The bytes of page `number` printed alone, on a front (odd margin) or on a
// back (even margin).
std::string expected_sheet(const Settings& settings, const InfoTemplate& info, const Page& page,
                           int number, bool front);

// The lines a page may take in the first pass.
int expected_first_pass_limit(const Settings& settings, bool unformatted);

}  // namespace flipwise::fuzzing
