// The local date and time.
#pragma once

#include <ctime>

namespace flipwise {

// The local date and time of `when`.
std::tm local_time_at(std::time_t when);

}  // namespace flipwise
