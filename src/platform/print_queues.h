// The print queues of the CUPS scheduler.
#pragma once

#include <string>

namespace flipwise {

// True when the scheduler has a queue (or a class) named `name`.
bool is_print_queue(const std::string& name);

}  // namespace flipwise
