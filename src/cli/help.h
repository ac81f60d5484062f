// The help text.
#pragma once

#include <ostream>

namespace flipwise {

// Writes the help text to `err`. The numbers are the built-in defaults, not
// the current settings. Does not end the program.
void print_help(std::ostream& err);

// The same text as --help writes it to standard output: its first line
// without the blank that -?'s ends with.
void print_long_help(std::ostream& out);

}  // namespace flipwise
