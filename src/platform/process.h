// What the process sets up at start, and what it undoes on its way out.
#pragma once

#include <string_view>

namespace flipwise {

// Call first. Opens /dev/null on any of descriptors 0, 1 and 2 that is
// closed, so that no file opened later can take their place, and sets
// SIGCHLD to its default, whatever the parent left. Then installs
// the signal handlers: SIGINT, SIGTERM, SIGHUP and SIGQUIT set the terminals
// back, say what was printed, and end the program by the same signal (a
// print job not yet handed over is then lost whole); SIGTSTP sets the
// terminal back while the program is stopped and asks the question again
// when it goes on. SIGPIPE and SIGXFSZ are ignored, so that the writes they
// stand for fail and are reported like any other.
void prepare_process();

// While held, an ending signal is kept for the job (held_ending_signal()
// says which) instead of ending the program at once. Releasing them ends
// the program now if one came meanwhile.
void hold_ending_signals();
int held_ending_signal();
void release_ending_signals();

// Ends the program as `signal_number` does: the terminals set back, the
// line of say_on_signal() written, the status 128 + the signal.
[[noreturn]] void end_by_signal(int signal_number);

// True when standard stream `fd` (0, 1 or 2) was closed when the program
// started: it is /dev/null now.
bool was_closed_at_start(int fd);

// The line written to standard error if a signal ends the program now;
// empty for none.
void say_on_signal(std::string_view line);

// The question the operator is being asked, shown again when the program
// goes on after a stop; empty for none.
void ask_again_after_stop(std::string_view question);

// Whether a question stands on standard error without its line end (its
// answer is awaited): a signal's line then starts on a line of its own.
void question_open(bool open);

}  // namespace flipwise
