// The operator's keyboard on this system.
#pragma once

#include <memory>

#include "job/keyboard.h"

namespace flipwise {

// The keyboard on standard input: a terminal in single-key mode (restored at
// exit and on terminating signals), or the bytes of a pipe or file. When
// standard input holds the text, the keys come from the terminal
// (/dev/tty); null when there is none.
std::unique_ptr<Keyboard> open_keyboard(bool text_on_standard_input);

}  // namespace flipwise
