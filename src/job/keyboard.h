// Single keystrokes from the operator.
#pragma once

#include <ostream>
#include <string_view>

namespace flipwise {

// The key that ends the initialisation string.
inline constexpr int enter_key = 13;

// Keys as the dialogue expects them: Enter is 13, Backspace 8, a cursor or
// function key a 0 followed by its PC key code. The end of the key input
// reads as Enter, every time.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for one key, without waiting for Enter. With `echo` the key is
  // shown on the terminal (never through standard error).
  virtual int read_key(bool echo) = 0;
  // Called just before `question` is shown. At a terminal, keys typed
  // before it are discarded (the code of a cursor key taken as an answer
  // too), so that a key answers only a question on the screen, and the
  // question is shown again if the program is stopped and continued while
  // it waits. From a pipe nothing is discarded.
  virtual void get_ready(std::string_view question) { (void)question; }
  // Called once the answer to the question is in.
  virtual void answered() {}
};

// Shows `question` on `err` once the keyboard is ready for its answer.
inline void ask(Keyboard& keys, std::ostream& err, std::string_view question) {
  keys.get_ready(question);
  err << question << std::flush;
}

}  // namespace flipwise
