// Single keystrokes from the operator.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace flipwise {

// The key that ends the initialisation string.
inline constexpr int enter_key = 13;

// What read_key gives when the keys cannot be read (see failure()).
inline constexpr int no_key = -1;

// Keys as the dialogue expects them: Enter is 13, Backspace 8, a cursor or
// function key a 0 followed by its PC key code. The end of the key input
// reads as Enter, every time; a failed read is no key at all.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for one key, without waiting for Enter. With `echo` the key is
  // shown on the terminal (never through standard error). Gives no_key once
  // a read has failed.
  virtual int read_key(bool echo) = 0;
  // Why the keys could not be read, once read_key gave no_key.
  virtual std::string failure() const { return {}; }
  // True once the key input has ended (a pipe's end): read_key gives Enter
  // from then on, which a question that asks until a key fits must not
  // take for an answer.
  virtual bool ended() const { return false; }
  // True when the keys are typed at a terminal, by someone who sees the
  // questions as they come (not a script's answers from a pipe).
  virtual bool at_a_terminal() const { return false; }
  // Waits `ms` milliseconds, or less when a key is typed at a terminal: that
  // key is taken and dropped. True when one was. Keys from a pipe are left
  // for the questions.
  virtual bool pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
  // Called just before `question` is shown. At a terminal, keys typed
  // before it are discarded (the code of a cursor key taken as an answer
  // too), so that a key answers only a question on the screen, and the
  // question is shown again if the program is stopped and continued while
  // it waits. From a pipe nothing is discarded.
  virtual void get_ready(std::string_view question) { (void)question; }
  // Called once the answer to the question is in.
  virtual void answered() {}
  // Called as a wait for the printer begins: at a terminal, keys typed
  // before it are discarded, so that only a key pressed during the wait
  // ends it.
  virtual void begin_wait() {}
};

// Says why no key came; the job ends there.
inline void say_keys_failed(const Keyboard& keys, std::ostream& err) {
  err << "***** cannot read the keys: " << keys.failure() << '\n';
}

// Shows `question` on `err` once the keyboard is ready for its answer.
inline void ask(Keyboard& keys, std::ostream& err, std::string_view question) {
  keys.get_ready(question);
  err << question << std::flush;
}

}  // namespace flipwise
