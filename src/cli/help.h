// The help text.
#pragma once

#include <ostream>

namespace flipwise {

// Writes the help text to `err`. The numbers are the built-in defaults, not
// the current settings. Does not end the program.
void print_help(std::ostream& err);

}  // namespace flipwise
