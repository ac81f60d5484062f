/*
 * Splits a time into local calendar fields.
 */
#include "platform/clock.h"

namespace flipwise {

std::tm local_time_at(std::time_t when) {
  std::tm local{};
  // Unlike localtime, this shares no static buffer.
  localtime_r(&when, &local);
  return local;
}

}  // namespace flipwise
