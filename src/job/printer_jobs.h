// The jobs a printer queue makes of the parts handed to it, as a job
// watches them until they are printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace flipwise {

enum class JobState { pending, held, processing, stopped, cancelled, aborted, completed };

// One look at a job and at its printer.
struct JobLook {
  JobState state = JobState::pending;
  // Back in the queue because the printer's error policy stopped it.
  bool stopped_by_error = false;
  std::string message;               // the printer's state message
  std::vector<std::string> reasons;  // the printer's state reasons ("media-empty-error")
  bool printer_stopped = false;
  int sheets_done = -1;  // -1 when the printer does not say
  // The printer counts the sheets of a job (an IPP printer does; a raw
  // queue's backend mostly does not), so that none counted is none printed.
  bool counts_sheets = false;
  std::vector<std::string> job_reasons;  // the job's state reasons ("job-incoming")
  bool ever_processed = false;           // the job has been printing at some time
  std::string failure;                   // the look itself failed: why
};

// A part the scheduler has as a job.
struct HandedOver {
  int id = 0;
  std::string name;  // "capq-12"
};

class PrinterJobs {
 public:
  virtual ~PrinterJobs() = default;
  virtual std::string queue() const = 0;
  // The job the last finish() of the destination made; none when it had
  // nothing to print. After a failed finish(), a job the scheduler may have
  // all the same, if any (its fate is not known).
  virtual std::optional<HandedOver> last_handed_over() const = 0;
  virtual JobLook look(const HandedOver& job) = 0;
  // The next looks' requests take at most `ms` milliseconds (-1: the
  // scheduler's own time limit), so that a wait's patience bounds them.
  virtual void limit_looks(int ms) { (void)ms; }
  // Cancels the run's jobs not known to be completed; gives their names.
  virtual std::vector<std::string> cancel_unfinished() = 0;
  // Cancels one job; false, with `failure`, when it could not.
  virtual bool cancel(const HandedOver& job, std::string& failure) = 0;
  // How long a scheduler that stops answering is asked again before a
  // wait gives up, in milliseconds.
  virtual int patience_ms() const { return 30'000; }
};

}  // namespace flipwise
