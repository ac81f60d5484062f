// What the process sets up at start, and what it undoes on its way out.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace flipwise {

// Call first. Opens /dev/null on any of descriptors 0, 1 and 2 that is
// closed, so that no file opened later can take their place. Then installs
// the signal handlers: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the spool job
// being written (nothing of it is printed), set the terminals back, say what
// was printed, and end the program by the same signal; SIGTSTP sets the
// terminal back while the program is stopped and asks the question again
// when it goes on. SIGPIPE and SIGXFSZ are ignored, so that the writes they
// stand for fail and are reported like any other.
void prepare_process();

// The spool job's process, ended with its process group if a signal ends
// the program; 0 for none.
void cancel_on_signal(pid_t spooler);

// The line written to standard error if a signal ends the program now;
// empty for none.
void say_on_signal(std::string_view line);

// The question the operator is being asked, shown again when the program
// goes on after a stop; empty for none.
void ask_again_after_stop(std::string_view question);

// Ends a child that leads its own process group: SIGTERM to the group, up
// to 5 s to go, then SIGKILL. Returns the child's wait status (how it
// ended, if it had ended already); the child is reaped. Safe in a signal
// handler.
int end_process_group(pid_t leader);

}  // namespace flipwise
