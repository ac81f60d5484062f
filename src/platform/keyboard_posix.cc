#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace flipwise {
namespace {

// Why the last read of a key failed.
std::string read_failure;
int read_errno = 0;

// Reads one byte of `fd`, or gives end_of_bytes, no_byte_yet when
// `timeout_ms` (negative: no limit) passes first, or byte_failed. A
// standard input left non-blocking by whoever started the program is
// waited for all the same.
int read_byte(int fd, int timeout_ms) {
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, timeout_ms);
    if (ready == 0) return no_byte_yet;
    if (ready < 0 && errno == EINTR) continue;
    unsigned char byte;
    ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 0) return end_of_bytes;
    read_errno = errno;
    read_failure = std::strerror(errno);
    return byte_failed;
  }
}

// The keyboard's terminal has hung up (its window closed): said, with what
// showed it, then the run ends as SIGHUP ends it, at once; while a job
// holds the ending signals the signal waits for it, and the keys fail
// meanwhile.
void terminal_hung_up(const char* sign) {
  const std::string said = std::string("***** the terminal hung up (") + sign + ")\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, said.data(), said.size());
  ::raise(SIGHUP);
}

// Keys typed at a terminal, `fd` (standard input, or the terminal opened
// apart, which is then the keyboard's own), echoed to the terminal itself.
// The end of its input is never a key: a terminal ends only by hanging up.
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, bool owned) : fd_(fd), owned_(owned) {
    echo_fd_ = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (echo_fd_ < 0) echo_fd_ = ::dup(fd_);
  }
  ~TerminalKeyboard() override {
    restore_terminal();
    if (echo_fd_ >= 0) ::close(echo_fd_);
    if (owned_) ::close(fd_);
  }

  void get_ready(std::string_view question) override {
    enter_single_key_mode(fd_);
    discard_typed_keys(fd_);
    decoder_ = KeyDecoder{};
    after_zero_ = false;
    ask_again_after_stop(question);
    question_open(!question.empty() && question.back() != '\n');
  }
  void answered() override {
    ask_again_after_stop("");
    question_open(false);
  }
  void begin_wait() override { discard_typed_keys(fd_); }

  int read_key(bool echo) override {
    if (!failure_.empty()) return no_key;
    enter_single_key_mode(fd_);
    int key = decoder_.next([this](int timeout_ms) { return read_byte(fd_, timeout_ms); });
    bool code_of_extended_key = after_zero_;
    after_zero_ = key == 0;
    // Nothing more to read (or EIO) at a terminal: it has hung up.
    if (key == end_of_bytes || (key == byte_failed && read_errno == EIO)) return hung_up();
    if (key == byte_failed) {
      failure_ = read_failure;
      return no_key;
    }
    if (echo && !after_zero_ && !code_of_extended_key) show(key);
    return key;
  }
  std::string failure() const override { return failure_; }
  bool at_a_terminal() const override { return true; }
  // A key is seen without its Enter; it and whatever came with it (the rest
  // of a cursor key's sequence) are dropped. A hang-up is no key.
  bool pause(int ms) override {
    enter_single_key_mode(fd_);
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, ms) <= 0) return false;  // the time passed, or a signal came
    if (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      read_errno = 0;
      hung_up();
      return false;
    }
    discard_typed_keys(fd_);
    return true;
  }

 private:
  // Printable bytes as they are, Backspace as a step back, other control
  // bytes in caret form so that the terminal never acts on them.
  void show(int key) {
    if (key == enter_key) return;
    char text[2] = {static_cast<char>(key), 0};
    std::size_t length = 1;
    if (key < 32 && key != 8) {
      text[0] = '^';
      text[1] = static_cast<char>(key + 64);
      length = 2;
    }
    [[maybe_unused]] ssize_t ignored = ::write(echo_fd_, text, length);
  }

  int hung_up() {
    failure_ = "the terminal hung up";
    terminal_hung_up(read_errno == EIO ? "its keys read Input/output error" : "its keys ended");
    return no_key;
  }

  KeyDecoder decoder_;
  int fd_;
  bool owned_;
  int echo_fd_ = -1;
  bool after_zero_ = false;
  std::string failure_;
};

// Keys from a pipe or a file: every byte a key as it comes, LF as Enter.
// Nothing is discarded: a script's answers are typed ahead by design.
class StreamKeyboard : public Keyboard {
 public:
  int read_key(bool) override {
    if (ended_) return enter_key;
    if (!failure_.empty()) return no_key;
    int byte = read_byte(STDIN_FILENO, -1);
    if (byte == byte_failed) {
      failure_ = read_failure;
      // A terminal that hung up reads so: the run ends as SIGHUP ends it.
      if (read_errno == EIO) terminal_hung_up("the keys read Input/output error");
      return no_key;
    }
    if (byte < 0) {
      ended_ = true;
      return enter_key;
    }
    return byte == '\n' ? enter_key : byte;
  }
  std::string failure() const override { return failure_; }
  bool ended() const override { return ended_; }
  void get_ready(std::string_view question) override {
    question_open(!question.empty() && question.back() != '\n');
  }
  void answered() override { question_open(false); }
  // No key is read from a pipe while the printer works: they are answers
  // to questions yet to come. A signal ends the pause early.
  bool pause(int ms) override {
    ::poll(nullptr, 0, ms);
    return false;
  }

 private:
  bool ended_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<Keyboard> open_keyboard(bool text_on_standard_input) {
  if (text_on_standard_input) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EIO) terminal_hung_up("/dev/tty opened with Input/output error");
    if (fd < 0) return nullptr;
    return std::make_unique<TerminalKeyboard>(fd, true);
  }
  if (isatty(STDIN_FILENO)) return std::make_unique<TerminalKeyboard>(STDIN_FILENO, false);
  // A terminal whose window closed before the program looked is no pipe:
  // the run ends as SIGHUP ends it, before any question or page.
  if (errno == EIO) terminal_hung_up("it answered Input/output error");
  return std::make_unique<StreamKeyboard>();
}

}  // namespace flipwise
