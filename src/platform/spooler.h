// Printing through the CUPS scheduler: each part of a job a print job of
// its own, handed over whole, then watched until it is printed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/printer_jobs.h"
#include "page/sink.h"
#include "platform/scheduler.h"
#include "platform/unnamed_file.h"

namespace flipwise {

// The jobs a run has handed to the scheduler, so that a signal can cancel
// those not printed yet, whichever file they print.
struct RunJobs {
  struct Job {
    HandedOver job;
    std::string queue;
    bool done = false;  // seen completed, cancelled or aborted
  };
  std::vector<Job> jobs;
};

// Each part of a job (the fronts, the backs) is kept in a file with no name
// until finish(), and only then handed to the scheduler whole, as a job of
// `format` titled as set_part() says. A part that is abandoned, or cut
// short by a failure, never reaches the scheduler at all; a job made for a
// part that then cannot be completed is cancelled.
class SpoolerSink : public Sink, public PrinterJobs {
 public:
  SpoolerSink(Scheduler& scheduler, std::string queue, std::string format, RunJobs& run);
  void set_part(std::string title, bool) override { title_ = std::move(title); }
  // The paper each job is to be printed on, as the printer names it
  // ("iso_a4_210x297mm"); none named, the printer's own.
  void set_media(std::string pwg) { media_ = std::move(pwg); }
  bool finish() override;
  void abandon() override;
  std::size_t delivered() const override { return submitted_; }
  bool all_or_nothing() const override { return true; }
  std::string name() const override { return "printer " + queue_; }

  std::string queue() const override { return queue_; }
  std::optional<HandedOver> last_handed_over() const override { return handed_; }
  JobLook look(const HandedOver& job) override;
  void limit_looks(int ms) override { look_limit_ms_ = ms; }
  std::vector<std::string> cancel_unfinished() override;
  bool cancel(const HandedOver& job, std::string& failure) override;
  int patience_ms() const override { return Scheduler::timeout_seconds() * 1000; }

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  enum class Try { done, refused, broke, undone };
  bool submit();
  Try submit_once(std::string& why);
  bool send_document(int id, std::string& why);
  bool close_job(int id, std::string& why);
  void undo(const std::string& why, const std::string& cancel_failure);

  Scheduler& scheduler_;
  std::string queue_;
  std::string format_;
  RunJobs& run_;
  std::string title_;
  std::string media_;
  std::unique_ptr<UnnamedFile> part_;  // the part being written
  std::size_t in_part_ = 0;
  std::size_t submitted_ = 0;  // bytes of the parts the scheduler took
  std::optional<HandedOver> handed_;
  int look_limit_ms_ = -1;
};

}  // namespace flipwise
