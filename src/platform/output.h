// The destinations: the print spooler, standard output, files and devices.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "page/opened.h"
#include "page/settings.h"
#include "page/sink.h"
#include "platform/scheduler.h"
#include "platform/spooler.h"
#include "platform/text_input.h"
#include "platform/unnamed_file.h"
#include "platform/write_behind.h"

namespace flipwise {

class SpoolerSink;

// Writes to a file descriptor, whole blocks at a time. Past the first MiB
// written to it, the blocks are written behind, on a thread of their own.
class FdSink : public Sink {
 public:
  // `name` goes into failure messages ("standard output", "out.txt").
  FdSink(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~FdSink() override;
  // Waits for the blocks written behind: a part is handed on whole.
  bool finish() override;
  // Closes a descriptor of its own; a failed close is a failed write.
  bool end() override;
  // Waits for the blocks written behind, to count only those written.
  std::size_t delivered() const override;
  std::string name() const override { return name_; }

 protected:
  bool deliver(std::string_view bytes) override;
  int fd() const { return fd_; }
  // False where each block must be written in its own setting (a terminal).
  virtual bool writes_behind() const { return true; }

 private:
  // Says the write failed with `error`; false.
  bool failed_with(int error);

  int fd_;
  std::string name_;
  bool owned_;
  bool tried_behind_ = false;
  std::unique_ptr<WriteBehind> behind_;
  std::size_t delivered_before_ = 0;  // when the blocks began to be written behind
};

// A whole document for an output that takes blocks as they come (a file,
// standard output): kept in a file with no name until end(), then written
// to `output` at once, so that a job that fails half-way leaves the output
// as it was, never a document cut short. start() is put off until then.
class StagedSink : public Sink {
 public:
  explicit StagedSink(Sink& output) : output_(output) {}
  bool start() override { return true; }
  bool end() override;
  void abandon() override;
  std::size_t delivered() const override { return output_.delivered() - delivered_before_; }
  bool all_or_nothing() const override { return true; }
  std::string name() const override { return output_.name(); }

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  Sink& output_;
  std::unique_ptr<UnnamedFile> staged_;
  std::size_t delivered_before_ = output_.delivered();
};

// Named outputs already emptied in this run; later jobs append to them.
using EmptiedOutputs = std::set<std::pair<dev_t, ino_t>>;

// What the jobs of one run share.
struct RunOutputs {
  FdSink standard_output{1, "standard output", false};
  // Closed when the program started: pages sent there would be lost.
  bool standard_output_closed = false;
  EmptiedOutputs emptied;
  std::unique_ptr<Scheduler> scheduler;  // reached at the first job to a printer
  std::string scheduler_failure;         // why it could not be
  RunJobs printed;                       // the jobs handed to it
};

// An opened destination.
struct Output {
  std::unique_ptr<Sink> owned;  // null for standard output, which the run keeps
  Sink* sink = nullptr;
  bool wait_for_flip = true;       // false for a regular file: nobody turns its sheets
  PrinterJobs* printer = nullptr;  // a printer queue's jobs, when it is one
  SpoolerSink* spooler = nullptr;  // the same, to name the paper of its jobs
  bool earlier_job_wrote = false;  // a file an earlier job of the run wrote to
};

// True when the settings send the pages to a printer queue: the default
// destination, -sp, or the DOS name prn.
bool output_is_printer(const Settings& settings);

// Opens the destination the settings choose for a job that prints the file
// `input`: the printer queue `queue` (looked up on the run's scheduler),
// standard output, or the -sf file or device. The DOS device names (any case) stand for devices
// here: prn the printer, lpt1..lpt3 /dev/lp0../dev/lp2, com1..com4 /dev/ttyS0../dev/ttyS3, con
// /dev/tty. A regular file is emptied, by Sink::start(), the first time a job of the run goes on
// into it, and appended to afterwards. A terminal gets the bytes without output processing. Refuses
// an output that is the input file itself. On failure the cause is the whole line to show, such as
// "lpt1 is /dev/lp0: No such file or directory".
Opened<Output> open_output(const Settings& settings, const FileIdentity& input, RunOutputs& run,
                           const std::string& queue);

// Whether the output the settings choose waits for the paper flip, as
// open_output() would open it: all but a regular file (or one to be made).
bool output_waits_for_flip(const Settings& settings);

}  // namespace flipwise
