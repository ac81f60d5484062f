#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/terminal.h"

namespace flipwise {
namespace {

// Read from signal handlers, so plain statics.
struct Changed {
  int fd = -1;  // -1 while the program wants no change
  struct termios original;
  struct termios changed;
  volatile sig_atomic_t applied = 0;
};
Changed keyboard;
Changed printer;

void apply(Changed& terminal) {
  if (terminal.fd < 0) return;
  tcsetattr(terminal.fd, TCSANOW, &terminal.changed);
  terminal.applied = 1;
}

void set_back(Changed& terminal) {
  if (!terminal.applied) return;
  tcsetattr(terminal.fd, TCSANOW, &terminal.original);
  terminal.applied = 0;
}

}  // namespace

bool enter_single_key_mode(int fd) {
  if (keyboard.fd >= 0) {
    if (!keyboard.applied) apply(keyboard);
    return true;
  }
  struct termios now;
  if (!isatty(fd) || tcgetattr(fd, &now) != 0) return false;
  keyboard.original = now;
  now.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  now.c_iflag &= static_cast<tcflag_t>(~ICRNL);
  now.c_cc[VMIN] = 1;
  now.c_cc[VTIME] = 0;
  keyboard.changed = now;
  keyboard.fd = fd;
  apply(keyboard);
  return true;
}

void discard_typed_keys(int fd) { tcflush(fd, TCIFLUSH); }

int terminal_columns(int fd) {
  if (!isatty(fd)) return 0;
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// Only the output flags change, so that the same terminal can be the
// keyboard too (con) without the two undoing each other.
bool stop_output_processing(int fd) {
  struct termios now;
  if (tcgetattr(fd, &now) != 0) return false;
  printer.original = now;
  now.c_oflag &= static_cast<tcflag_t>(~OPOST);
  printer.changed = now;
  printer.fd = fd;
  apply(printer);
  return true;
}

void restore_output_processing() {
  set_back(printer);
  printer.fd = -1;
}

void restore_terminal() {
  set_back(printer);
  set_back(keyboard);
}

void resume_terminal() {
  apply(keyboard);
  apply(printer);
}

}  // namespace flipwise
