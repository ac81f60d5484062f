// In-memory stand-ins for the keyboard, the input, the destination and the
// holding file, any of which can be made to fail at a chosen operation.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "job/keyboard.h"
#include "job/printer_jobs.h"
#include "job/signals.h"
#include "page/held_page.h"
#include "page/line_source.h"
#include "page/sink.h"

namespace flipwise::testing {

// Counts the operations of a job's streams (reads, writes, rewinds,
// creations) and makes the N-th of them fail.
struct FaultPlan {
  int fail_at = 0;  // 0: none fails
  int count = 0;
  // True when this operation is the one to fail.
  bool fails() { return ++count == fail_at; }
  bool fired() const { return fail_at > 0 && count >= fail_at; }
};

inline bool fails(FaultPlan* plan) { return plan && plan->fails(); }

// Hands out the bytes of `text` from `at` at most 64 at a time, so that a
// file of a few pages takes several reads; or fails, where the plan says.
inline std::size_t read_some(const std::string& text, std::size_t& at, char* buffer,
                             std::size_t capacity, FaultPlan* plan, bool& failed) {
  if (fails(plan)) {
    failed = true;
    return 0;
  }
  const std::size_t count = std::min({capacity, text.size() - at, std::size_t{64}});
  text.copy(buffer, count, at);
  at += count;
  return count;
}

// Hands out the given keys, then Enter for ever, as the end of a pipe does;
// every byte is a key, as from a pipe. With `fail_at` set, that read (from
// 1) and every later one fails.
class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(std::string keys, int fail_at = 0)
      : keys_(std::move(keys)), fail_at_(fail_at) {}
  int read_key(bool echo) override {
    echoes.push_back(echo);
    if (fail_at_ > 0 && static_cast<int>(echoes.size()) >= fail_at_) return no_key;
    if (next_ >= keys_.size()) {
      past_end_ = true;
      return 13;
    }
    return static_cast<unsigned char>(keys_[next_++]);
  }
  std::string failure() const override { return "Input/output error"; }
  // Pauses pass at once; the one numbered `key_at_pause` (from 1) is ended
  // by a key, as at a terminal.
  bool pause(int ms) override {
    paused_ms.push_back(ms);
    return ++pauses == key_at_pause;
  }
  bool ended() const override { return next_ >= keys_.size() && past_end_; }
  int pauses = 0;
  std::vector<int> paused_ms;  // each pause's length, in turn
  int key_at_pause = 0;
  void get_ready(std::string_view question) override { questions.emplace_back(question); }
  std::vector<bool> echoes;            // one entry per key read
  std::vector<std::string> questions;  // as announced before each was shown

 private:
  std::string keys_;
  std::size_t next_ = 0;
  int fail_at_;
  bool past_end_ = false;
};

// The input file: its bytes, a read error where the plan says, and a
// change of the file on the disk when `changed_after_reads` reads are done.
class FakeInput : public ByteSource {
 public:
  explicit FakeInput(std::string text, FaultPlan* plan = nullptr)
      : text_(std::move(text)), plan_(plan) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    ++reads_;
    return read_some(text_, at_, buffer, capacity, plan_, failed_);
  }
  bool rewind() override {
    if (fails(plan_)) {
      failed_ = true;
      return false;
    }
    at_ = 0;
    return true;
  }
  bool failed() const override { return failed_; }
  std::string failure() const override { return failed_ ? "Input/output error" : ""; }
  bool changed() const override {
    return changed_after_reads >= 0 && reads_ >= changed_after_reads;
  }
  int changed_after_reads = -1;

 private:
  std::string text_;
  std::size_t at_ = 0;
  FaultPlan* plan_;
  bool failed_ = false;
  int reads_ = 0;
};

// The destination. As a printer it keeps each part handed on by finish()
// as a submitted job and drops an abandoned one; as a file every delivered
// block is kept at once.
class FakeDestination : public Sink {
 public:
  enum Kind { printer, file };
  explicit FakeDestination(Kind kind = file, FaultPlan* plan = nullptr)
      : kind_(kind), plan_(plan) {}
  bool start() override {
    if (fails(plan_)) {
      fail("cannot empty the output file: Input/output error");
      return false;
    }
    ++starts;
    return true;
  }
  void set_part(std::string title, bool) override { title_ = std::move(title); }
  bool finish() override {
    if (!flush()) return false;
    if (kind_ == file || pending_.empty()) return true;
    if (fails(plan_) || static_cast<int>(jobs.size()) + 1 == refuse_job) {
      fail("the print spooler lp refused the job (exit status 1)");
      pending_.clear();
      return false;
    }
    jobs.emplace_back(title_, pending_);
    submitted_ += pending_.size();
    pending_.clear();
    return true;
  }
  void abandon() override {
    Sink::abandon();
    if (!pending_.empty()) ++abandoned;
    pending_.clear();
  }
  std::size_t delivered() const override { return kind_ == file ? Sink::delivered() : submitted_; }
  bool all_or_nothing() const override { return kind_ == printer; }
  // Everything the destination kept: a file's bytes, or the jobs' bytes.
  std::string kept() {
    flush();
    std::string all = text_;
    for (const auto& job : jobs) all += job.second;
    return all;
  }

  std::vector<std::pair<std::string, std::string>> jobs;  // title, bytes
  int abandoned = 0;
  int starts = 0;
  int refuse_job = 0;  // the job lp refuses, counted from 1; 0: none

 protected:
  bool deliver(std::string_view bytes) override {
    if (fails(plan_)) {
      fail("error writing out.prn: No space left on device");
      return false;
    }
    (kind_ == file ? text_ : pending_).append(bytes);
    return true;
  }

 private:
  Kind kind_;
  FaultPlan* plan_;
  std::string title_;
  std::string text_;
  std::string pending_;
  std::size_t submitted_ = 0;
};

// A printer queue's jobs: each part the destination hands over is a job
// named "q-N", whose looks follow `script[N - 1]` one by one (the last one
// for ever); a job with no script is completed at the first look.
class FakePrinter : public FakeDestination, public PrinterJobs {
 public:
  explicit FakePrinter(FaultPlan* plan = nullptr) : FakeDestination(printer, plan) {}
  bool finish() override {
    const std::size_t before = jobs.size();
    handed_.reset();
    const bool done = FakeDestination::finish();
    if (jobs.size() > before)
      handed_ = HandedOver{static_cast<int>(jobs.size()), "q-" + std::to_string(jobs.size())};
    return done;
  }
  std::string queue() const override { return "q"; }
  std::optional<HandedOver> last_handed_over() const override { return handed_; }
  JobLook look(const HandedOver& job) override {
    looks_limited.push_back(limit_);
    const auto index = static_cast<std::size_t>(job.id - 1);
    if (looks.size() <= index) looks.resize(index + 1);
    const std::size_t at = looks[index]++;
    JobLook seen = done(JobState::completed);
    if (index < script.size() && !script[index].empty())
      seen = script[index][std::min(at, script[index].size() - 1)];
    if (seen.state == JobState::completed) printed.push_back(job.name);
    // A look the scheduler does not answer takes its time limit.
    if (!seen.failure.empty())
      clock_ms += limit_ >= 0 ? std::min(limit_, failed_look_ms) : failed_look_ms;
    return seen;
  }
  void limit_looks(int ms) override { limit_ = ms; }
  std::vector<std::string> cancel_unfinished() override {
    std::vector<std::string> names;
    for (std::size_t n = 1; n <= jobs.size(); ++n) {
      const std::string name = "q-" + std::to_string(n);
      if (contains(printed, name) || contains(cancelled, name) || contains(cancel_refused, name))
        continue;
      cancelled.push_back(name);
      names.push_back(name);
    }
    return names;
  }
  bool cancel(const HandedOver& job, std::string&) override {
    cancelled.push_back(job.name);
    return true;
  }
  static JobLook done(JobState state) {
    JobLook look;
    look.state = state;
    return look;
  }

  std::vector<std::vector<JobLook>> script;  // the looks at each job, in turn
  std::vector<std::size_t> looks;            // looks taken at each job
  int failed_look_ms = 0;                    // what a look not answered takes
  long long clock_ms = 0;                    // the time the looks took
  std::vector<int> looks_limited;            // each look's limit, in turn (-1: none)
  std::vector<std::string> printed, cancelled;
  std::vector<std::string> cancel_refused;  // jobs it will not cancel
  int patience = 30'000;
  int patience_ms() const override { return patience; }

 private:
  static bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::optional<HandedOver> handed_;
  int limit_ = -1;
};

// The time of a wait with fakes: the keyboard's pauses and the printer's
// looks, in milliseconds.
inline std::function<long long()> fake_clock(const FakeKeyboard& keys, const FakePrinter& printer) {
  return [&keys, &printer] {
    long long ms = printer.clock_ms;
    for (const int pause : keys.paused_ms) ms += pause;
    return ms;
  };
}

// The ending signals: one comes at the pause numbered `at_pause` of the
// keyboard, as seen through `keys`.
class FakeSignals : public SignalGate {
 public:
  explicit FakeSignals(const FakeKeyboard& keys) : keys_(keys) {}
  void hold() override { holding = true; }
  int held() const override {
    return holding && at_pause > 0 && keys_.pauses >= at_pause ? signal_number : 0;
  }
  void end_by(int number) override { ended_by = number; }
  void release() override { holding = false; }
  int at_pause = 0;
  int signal_number = 15;
  bool holding = false;
  int ended_by = 0;

 private:
  const FakeKeyboard& keys_;
};

// The holding file, in memory: written at its end, read from where the
// last seek or rewind put the reading. `live` counts the stores not yet
// destroyed.
class MemoryHolding : public HoldingStore {
 public:
  explicit MemoryHolding(FaultPlan* plan = nullptr, int* live = nullptr)
      : plan_(plan), live_(live) {
    if (live_) ++*live_;
  }
  ~MemoryHolding() override {
    if (live_) --*live_;
  }
  std::size_t read(char* buffer, std::size_t capacity) override {
    return read_some(text_, at_, buffer, capacity, plan_, read_failed_);
  }
  bool rewind() override {
    flush();
    if (failed() || fails(plan_)) return false;
    at_ = 0;
    return true;
  }
  bool failed() const override { return Sink::failed() || read_failed_; }
  std::string failure() const override {
    return read_failed_ ? "Input/output error" : Sink::failure();
  }
  bool seek(std::uint64_t offset) override {
    if (fails(plan_) || offset > text_.size()) {
      read_failed_ = true;
      return false;
    }
    at_ = static_cast<std::size_t>(offset);
    return true;
  }
  // What is left unread.
  std::size_t unread() const { return text_.size() - at_; }

 protected:
  // At the end, whatever is being read: as the holding file does.
  bool deliver(std::string_view bytes) override {
    if (fails(plan_)) {
      fail("error writing tmp file: No space left on device");
      return false;
    }
    text_.append(bytes);
    return true;
  }

 private:
  FaultPlan* plan_;
  int* live_;
  std::string text_;
  std::size_t at_ = 0;
  bool read_failed_ = false;
};

}  // namespace flipwise::testing
