#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal.h"

namespace flipwise {
namespace {

// Read from signal handlers, so plain statics.
int terminal_fd = -1;
struct termios original;
struct termios single_key;
volatile sig_atomic_t changed = 0;

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void apply_single_key() {
  tcsetattr(terminal_fd, TCSANOW, &single_key);
  changed = 1;
}

void on_ending_signal(int signal_number) {
  restore_terminal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void on_stop(int);

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z: the shell gets its terminal back as it was; on resuming, the
// single-key mode comes back.
void on_stop(int) {
  restore_terminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  install(SIGTSTP, on_stop);
  apply_single_key();
}

}  // namespace

bool enter_single_key_mode(int fd) {
  if (changed) return true;
  if (!isatty(fd) || tcgetattr(fd, &original) != 0) return false;
  terminal_fd = fd;
  single_key = original;
  single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  single_key.c_iflag &= static_cast<tcflag_t>(~ICRNL);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  static bool handlers_installed = false;
  if (!handlers_installed) {
    handlers_installed = true;
    std::atexit(restore_terminal);
    for (int signal_number : ending_signals) install(signal_number, on_ending_signal);
    install(SIGTSTP, on_stop);
  }
  apply_single_key();
  return true;
}

void restore_terminal() {
  if (!changed) return;
  tcsetattr(terminal_fd, TCSANOW, &original);
  changed = 0;
}

}  // namespace flipwise
