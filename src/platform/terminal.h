// Single-key mode for the terminal on standard input.
#pragma once

namespace flipwise {

// Turns off canonical input, the terminal's echo and CR-to-LF, leaving
// signals on. The terminal is set back at exit, on terminating signals and
// while the program is stopped. Returns false if `fd` is not a terminal.
bool enter_single_key_mode(int fd);

// Sets the terminal back as it was; harmless when it was never changed.
void restore_terminal();

}  // namespace flipwise
