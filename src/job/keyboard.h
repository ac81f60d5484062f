// Single keystrokes from the operator.
#pragma once

namespace flipwise {

// Keys as the dialogue expects them: Enter is 13, Backspace 8, a cursor or
// function key a 0 followed by its PC key code. The end of the key input
// reads as Enter, every time.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for one key, without waiting for Enter. With `echo` the key is
  // shown on the terminal (never through standard error).
  virtual int read_key(bool echo) = 0;
  // Called before a question is shown, so that keys typed as soon as it
  // appears are already read one by one.
  virtual void get_ready() {}
};

// Reads one keystroke where any key will do: a cursor or function key's
// zero and its code are taken together, so that the code is not left over
// as the next key (the first byte of the reply, say).
inline int read_keystroke(Keyboard& keys, bool echo) {
  int key = keys.read_key(echo);
  if (key == 0) keys.read_key(false);
  return key;
}

}  // namespace flipwise
