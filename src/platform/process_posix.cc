#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/terminal.h"

namespace flipwise {
namespace {

// Read by the signal handlers, so plain memory; the job changes them with
// the signals blocked.
struct Text {
  char bytes[8192];
  volatile sig_atomic_t length = 0;
};
Text signal_line;
Text question;

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void write_text(const Text& text) {
  const char* at = text.bytes;
  std::size_t left = static_cast<std::size_t>(text.length);
  while (left > 0) {
    ssize_t done = ::write(STDERR_FILENO, at, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    at += done;
    left -= static_cast<std::size_t>(done);
  }
}

// Changes what a handler may read, with every handled signal held back.
template <typename Change>
void with_signals_blocked(Change change) {
  sigset_t all, saved;
  sigemptyset(&all);
  for (int signal_number : ending_signals) sigaddset(&all, signal_number);
  sigaddset(&all, SIGTSTP);
  sigprocmask(SIG_BLOCK, &all, &saved);
  change();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void set_text(Text& text, std::string_view value) {
  with_signals_blocked([&] {
    std::size_t length = value.size() < sizeof text.bytes ? value.size() : sizeof text.bytes;
    std::memcpy(text.bytes, value.data(), length);
    text.length = static_cast<sig_atomic_t>(length);
  });
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int blocked : ending_signals) sigaddset(&action.sa_mask, blocked);
  sigaction(signal_number, &action, nullptr);
}

// While a job holds them, an ending signal is kept for it to act on.
volatile sig_atomic_t holding = 0;
volatile sig_atomic_t line_open = 0;  // a question awaits its answer
volatile sig_atomic_t held_signal = 0;

void end_now(int signal_number) {
  restore_terminal();
  if (line_open && signal_line.length > 0) {
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
  }
  write_text(signal_line);
  ::signal(signal_number, SIG_DFL);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, signal_number);
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  ::raise(signal_number);  // delivered as the handler returns, or at once
}

void on_ending_signal(int signal_number) {
  if (holding) {
    held_signal = signal_number;
    return;
  }
  end_now(signal_number);
}

// Ctrl-Z: the shell gets its terminal back as it was; the program stops in
// raise() and goes on from there.
void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  install(SIGTSTP, on_stop);
  resume_terminal();
  write_text(question);
  errno = saved_errno;
}

bool closed_at_start[3] = {};

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free descriptor is the one just found closed.
    ::open("/dev/null", O_RDWR);
  }
}

}  // namespace

void prepare_process() {
  open_missing_standard_streams();
  // Ignored by a parent, it would be ignored here too (children are reaped
  // by the system then, and cannot be waited for).
  ::signal(SIGCHLD, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : ending_signals) install(signal_number, on_ending_signal);
  install(SIGTSTP, on_stop);
  std::atexit(restore_terminal);
}

void hold_ending_signals() {
  held_signal = 0;
  holding = 1;
}

int held_ending_signal() { return held_signal; }

void end_by_signal(int signal_number) {
  end_now(signal_number);
  std::_Exit(128 + signal_number);  // not reached: the signal ends the program
}

void release_ending_signals() {
  holding = 0;
  if (held_signal) end_by_signal(held_signal);
}

bool was_closed_at_start(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

void say_on_signal(std::string_view line) { set_text(signal_line, line); }

void ask_again_after_stop(std::string_view text) { set_text(question, text); }

void question_open(bool open) { line_open = open ? 1 : 0; }

}  // namespace flipwise
