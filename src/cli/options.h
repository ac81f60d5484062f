// Applying one command-line option to the settings.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "page/settings.h"

namespace flipwise {

// Reads a decimal number the way the options do: leading white space, a sign,
// digits up to the first non-digit (none give 0). The value is accumulated in
// 32 bits without an overflow test and its low 16 bits are returned, so
// "70000" gives 4464.
int16_t read_number(std::string_view text);

// Applies one option, given without its leading '-' or '/'. An empty text does
// nothing; an unknown letter or -s form is reported on `err` and ignored.
void parse_option(Settings& settings, std::string_view option, std::ostream& err);

}  // namespace flipwise
