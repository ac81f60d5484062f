// The operator's keyboard on this system.
#pragma once

#include <memory>

#include "job/keyboard.h"

namespace flipwise {

// The keyboard on standard input: a terminal in single-key mode (restored at
// exit and on terminating signals), or the bytes of a pipe or file.
std::unique_ptr<Keyboard> open_keyboard();

}  // namespace flipwise
