// The local date and time.
#pragma once

#include <ctime>

namespace flipwise {

std::tm local_time_now();

}  // namespace flipwise
