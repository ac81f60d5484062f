// A private CUPS scheduler for whole-program tests: its own folder, socket
// and queues, each queue printed by a small capture backend that keeps
// every job it is given.
#pragma once

#include <sys/types.h>
#include <unistd.h>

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
  int fails_after = 0;             // it prints this many jobs, then fails every one
  std::string error_policy = "abort-job";  // or stop-printer
  std::string media = "";  // its default paper, a PWG name ("na_letter_8.5x11in"); none: unset
  // The only paper it takes, by PPD name ("Letter", "Legal"), the first its
  // default; none: it says nothing of its paper.
  std::vector<std::string> sizes = {};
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
  // (CONTENT_TYPE), title and options ("media=iso_a4_210x297mm ...").
  struct Captured {
    std::string bytes, type, title, options;
  };
  std::vector<Captured> captured(const std::string& queue) const;
  // The jobs the queue's printer has begun: those it finished, and those
  // it was stopped in.
  std::size_t begun(const std::string& queue) const;
  // Waits until the queue's printer has finished `count` jobs.
  bool wait_for_jobs(const std::string& queue, std::size_t count, int seconds = 30) const;
  // Stops the scheduler (for the tests of a scheduler that is gone).
  void stop();

  // Adds a queue for the driverless (IPP Everywhere) printer at `uri`, as
  // lpadmin -m everywhere makes one.
  bool add_driverless_queue(const std::string& name, const std::string& uri);

  const std::string& socket() const { return socket_; }
  pid_t pid() const { return daemon_; }  // to stop and continue it

 private:
  ScratchDir dir_;
  std::string socket_;
  pid_t daemon_ = -1;
};

// A driverless printer: the IPP Everywhere printer emulator on a port of
// this machine, taking PDF and PWG raster (no text) unless told otherwise,
// announced by DNS-SD as flipwise-eve-PID (the test's), with a system D-Bus
// and a DNS-SD daemon of its own, on the loopback interface alone. While
// it lives, the test's DBUS_SYSTEM_BUS_ADDRESS names that bus, so that
// what the test starts later (a scheduler, its tools, the program) finds
// the printer there.
class DriverlessPrinter {
 public:
  // `formats`: the document formats it takes, as ippeveprinter's -f lists them.
  explicit DriverlessPrinter(const std::string& formats = "application/pdf,image/pwg-raster");
  ~DriverlessPrinter();
  DriverlessPrinter(const DriverlessPrinter&) = delete;
  DriverlessPrinter& operator=(const DriverlessPrinter&) = delete;

  std::string skip_reason;  // why it could not start
  std::string uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }
  // The name a client that browses DNS-SD knows it by.
  std::string network_name() const { return "flipwise_eve_" + std::to_string(getpid()); }
  // The documents it printed, by name, as they came.
  std::vector<std::string> printed_files() const;
  bool wait_for_files(std::size_t count, int seconds = 30) const;

 private:
  ScratchDir dir_;
  int port_ = 0;
  pid_t bus_ = -1, avahi_ = -1, printer_ = -1;
  std::string bus_address_;  // DBUS_SYSTEM_BUS_ADDRESS=...
  int lock_ = -1;            // held while it lives
};

}  // namespace flipwise::testing
