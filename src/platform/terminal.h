// The terminals the program changes: the one it reads keys from, and one
// it may print to. Both are set back at exit and on every ending signal.
#pragma once

namespace flipwise {

// Turns off canonical input, the terminal's echo and CR-to-LF on `fd`,
// leaving signals on. Returns false if `fd` is not a terminal.
bool enter_single_key_mode(int fd);

// The width of the terminal `fd` in columns (80 when it does not say); 0
// when `fd` is no terminal.
int terminal_columns(int fd);

// Drops what was typed on `fd` and not read yet.
void discard_typed_keys(int fd);

// Turns off the output processing of the terminal `fd` (no LF to CR LF),
// so that a printer on it gets exactly the bytes written; until
// restore_output_processing(). Returns false if `fd` is not a terminal.
bool stop_output_processing(int fd);
void restore_output_processing();

// Sets every changed terminal back as it was; harmless when none was
// changed. Safe in a signal handler.
void restore_terminal();

// Changes them again as they were before restore_terminal(), when the
// program goes on after a stop. Safe in a signal handler.
void resume_terminal();

}  // namespace flipwise
