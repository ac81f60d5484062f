// A private CUPS scheduler for whole-program tests: its own folder, socket
// and queues, each queue printed by a small capture backend that keeps
// every job it is given.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "program.h"

namespace flipwise::testing {

// How a queue's printer behaves.
struct Printer {
  std::string name;
  double seconds_a_sheet = 0;      // a slow printer: a sleep for each sheet (CR FF, or PDF page)
  bool runs_out_of_paper = false;  // says out of paper for a second, then goes on
  bool fails = false;              // the backend exits 1
  std::string error_policy = "abort-job";  // or stop-printer
  std::string media = "";  // its default paper, a PWG name ("na_letter_8.5x11in"); none: unset
};

class PrivateScheduler {
 public:
  // Starts cupsd; when it cannot, skip_reason says why (nothing else works).
  PrivateScheduler();
  ~PrivateScheduler();
  PrivateScheduler(const PrivateScheduler&) = delete;
  PrivateScheduler& operator=(const PrivateScheduler&) = delete;

  std::string skip_reason;

  // Adds a queue (and makes it the default when `default_queue`).
  void add_queue(const Printer& printer, bool default_queue = false);
  // The environment the program runs in to print here: CUPS_SERVER, a
  // home of its own (no lpoptions), and neither LPDEST nor PRINTER.
  std::vector<std::string> env() const;
  // Runs a CUPS command line (lpstat, cancel, cupsdisable ...) against this
  // scheduler; gives what it wrote, and sets `status`.
  std::string command(const std::string& line, int* status = nullptr) const;

  // The jobs a queue's printer has finished, in order: their bytes, type
  // (CONTENT_TYPE) and title.
  struct Captured {
    std::string bytes, type, title;
  };
  std::vector<Captured> captured(const std::string& queue) const;
  // Waits until the queue's printer has finished `count` jobs.
  bool wait_for_jobs(const std::string& queue, std::size_t count, int seconds = 30) const;
  // Stops the scheduler (for the tests of a scheduler that is gone).
  void stop();

  const std::string& socket() const { return socket_; }

 private:
  ScratchDir dir_;
  std::string socket_;
  pid_t daemon_ = -1;
};

}  // namespace flipwise::testing
