#include "platform/spooler.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flipwise {
namespace {

// The attributes of one request, by name.
struct Attributes {
  ipp_t* response = nullptr;
  std::string failure;  // why there is none
  ~Attributes() { ippDelete(response); }
  ipp_attribute_t* find(const char* name) const {
    return response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  }
  int number(const char* name, int otherwise) const {
    ipp_attribute_t* found = find(name);
    return found ? ippGetInteger(found, 0) : otherwise;
  }
  std::string text(const char* name) const {
    ipp_attribute_t* found = find(name);
    const char* value = found ? ippGetString(found, 0, nullptr) : nullptr;
    return value ? value : "";
  }
  std::vector<std::string> keywords(const char* name) const {
    std::vector<std::string> all;
    ipp_attribute_t* found = find(name);
    for (int i = 0; found && i < ippGetCount(found); ++i) {
      const char* value = ippGetString(found, i, nullptr);
      if (value && std::strcmp(value, "none") != 0) all.emplace_back(value);
    }
    return all;
  }
};

std::string printer_uri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", queue.c_str());
  return uri;
}

// Asks the scheduler for the attributes `names` of the job `id` (or of the
// queue itself, for 0).
Attributes ask(Scheduler& scheduler, const std::string& queue, int id,
               std::initializer_list<const char*> names) {
  ipp_t* request = ippNewRequest(id ? IPP_OP_GET_JOB_ATTRIBUTES : IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri(queue).c_str());
  if (id) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  std::vector<const char*> wanted(names);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(wanted.size()), nullptr, wanted.data());
  Attributes answer{cupsDoRequest(scheduler.http(), request, "/"), {}};
  if (answer.response && ippGetStatusCode(answer.response) > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(answer.response);
    answer.response = nullptr;
  }
  // Kept now: a later request, answered, would leave its own words.
  if (!answer.response) answer.failure = scheduler.last_error();
  return answer;
}

// True for a queue whose printer is reached by IPP, which counts the
// sheets of each job (a raw queue's backend mostly does not).
bool counts_sheets(const std::string& device_uri) {
  for (const char* scheme : {"ipp://", "ipps://", "ippusb://", "dnssd://", "implicitclass://"})
    if (device_uri.starts_with(scheme)) return true;
  return false;
}

JobState state_of(int ipp_state) {
  switch (ipp_state) {
    case IPP_JSTATE_HELD: return JobState::held;
    case IPP_JSTATE_PROCESSING: return JobState::processing;
    case IPP_JSTATE_STOPPED: return JobState::stopped;
    case IPP_JSTATE_CANCELED: return JobState::cancelled;
    case IPP_JSTATE_ABORTED: return JobState::aborted;
    case IPP_JSTATE_COMPLETED: return JobState::completed;
    default: return JobState::pending;
  }
}

// Cancels job `id` of `queue` on a fresh connection: a request that broke
// off may have left the job's own unusable.
bool cancel_job(const std::string& queue, int id, std::string& failure) {
  Opened<Scheduler> fresh = Scheduler::connect();
  if (!fresh) {
    failure = fresh.cause;
    return false;
  }
  fresh.value->begin_request();
  if (cupsCancelJob2(fresh.value->http(), queue.c_str(), id, 0) <= IPP_STATUS_OK_CONFLICTING)
    return true;
  failure = fresh.value->last_error();
  return false;
}

bool over(JobState state) {
  return state == JobState::completed || state == JobState::cancelled || state == JobState::aborted;
}

}  // namespace

SpoolerSink::SpoolerSink(Scheduler& scheduler, std::string queue, std::string format, RunJobs& run)
    : scheduler_(scheduler), queue_(std::move(queue)), format_(std::move(format)), run_(run) {}

bool SpoolerSink::deliver(std::string_view bytes) {
  if (!part_) {
    Opened<UnnamedFile> file = UnnamedFile::create("the print job's file");
    if (!file) {
      fail(file.cause);
      return false;
    }
    part_ = std::move(file.value);
    in_part_ = 0;
  }
  if (write_all(part_->fd(), bytes)) {
    in_part_ += bytes.size();
    return true;
  }
  fail(std::string("error writing the print job's file: ") + std::strerror(errno));
  return false;
}

bool SpoolerSink::finish() {
  handed_.reset();
  if (!flush()) {
    abandon();  // a part that lost a block is never printed
    return false;
  }
  if (!part_) return true;
  const bool accepted = submit();
  if (accepted) submitted_ += in_part_;
  part_.reset();
  return accepted;
}

void SpoolerSink::abandon() {
  Sink::abandon();
  part_.reset();
}

// Creates the job, then sends the whole part as its one document.
bool SpoolerSink::submit() {
  if (::lseek(part_->fd(), 0, SEEK_SET) != 0) {
    fail(std::string("error reading the print job's file: ") + std::strerror(errno));
    return false;
  }
  scheduler_.begin_request();
  const int id = cupsCreateJob(scheduler_.http(), queue_.c_str(), title_.c_str(), 0, nullptr);
  if (id <= 0) {
    fail("the print scheduler refused the job: " + scheduler_.last_error());
    return false;
  }
  handed_ = HandedOver{id, queue_ + "-" + std::to_string(id)};
  std::string why;
  if (!send_document(id, why)) return undo("the print scheduler did not take the job: " + why);
  run_.jobs.push_back({*handed_, queue_});
  return true;
}

// Sends the part as the job's document, not yet its last one: a document
// cut short by a failure leaves the job waiting for more, where nothing
// can print it, and it is cancelled. Only a document sent whole is made
// the last by closing the job.
bool SpoolerSink::send_document(int id, std::string& why) {
  http_t* http = scheduler_.http();
  scheduler_.begin_request();
  if (cupsStartDocument(http, queue_.c_str(), id, title_.c_str(), format_.c_str(), 0) !=
      HTTP_STATUS_CONTINUE) {
    why = scheduler_.last_error();
    return false;
  }
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(part_->fd(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("error reading the print job's file: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    if (cupsWriteRequestData(http, block, static_cast<std::size_t>(got)) != HTTP_STATUS_CONTINUE) {
      why = scheduler_.transport_error();
      return false;
    }
  }
  if (cupsFinishDocument(http, queue_.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    why = scheduler_.last_error();
    return false;
  }
  ipp_t* close = ippNewRequest(IPP_OP_CLOSE_JOB);
  ippAddString(close, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri(queue_).c_str());
  ippAddInteger(close, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(close, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  scheduler_.begin_request();
  ippDelete(cupsDoRequest(http, close, "/jobs/"));
  if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING) return true;
  why = scheduler_.last_error();
  return false;
}

// A job the part could not be completed for is cancelled; when that fails
// too, its fate is open, and said so.
bool SpoolerSink::undo(const std::string& why) {
  fail(why);
  std::string failure;
  if (cancel(*handed_, failure))
    handed_.reset();
  else
    run_.jobs.push_back({*handed_, queue_});
  return false;
}

JobLook SpoolerSink::look(const HandedOver& job) {
  JobLook look;
  // One time limit for the two requests of a look.
  scheduler_.begin_request(look_limit_ms_);
  const Attributes of_job =
      ask(scheduler_, queue_, job.id,
          {"job-state", "job-state-reasons", "job-media-sheets-completed",
           "job-impressions-completed", "job-printer-state-message", "time-at-processing"});
  if (!of_job.response) {
    look.failure = of_job.failure;
    return look;
  }
  const Attributes of_printer =
      ask(scheduler_, queue_, 0,
          {"printer-state", "printer-state-reasons", "printer-state-message", "device-uri"});
  if (!of_printer.response) {
    look.failure = of_printer.failure;
    return look;
  }
  look.state = state_of(of_job.number("job-state", IPP_JSTATE_PENDING));
  look.job_reasons = of_job.keywords("job-state-reasons");
  const std::vector<std::string>& job_reasons = look.job_reasons;
  look.stopped_by_error =
      look.state == JobState::pending &&
      std::find(job_reasons.begin(), job_reasons.end(), "printer-stopped") != job_reasons.end();
  look.ever_processed = of_job.number("time-at-processing", 0) > 0;
  look.counts_sheets = counts_sheets(of_printer.text("device-uri"));
  look.sheets_done =
      of_job.number("job-media-sheets-completed", of_job.number("job-impressions-completed", -1));
  look.message = of_printer.text("printer-state-message");
  if (look.message.empty()) look.message = of_job.text("job-printer-state-message");
  look.reasons = of_printer.keywords("printer-state-reasons");
  look.printer_stopped = of_printer.number("printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED;
  for (RunJobs::Job& known : run_.jobs)
    if (known.job.name == job.name) known.done = over(look.state);
  return look;
}

bool SpoolerSink::cancel(const HandedOver& job, std::string& failure) {
  return cancel_job(queue_, job.id, failure);
}

std::vector<std::string> SpoolerSink::cancel_unfinished() {
  std::vector<std::string> cancelled;
  for (RunJobs::Job& known : run_.jobs) {
    std::string failure;
    if (known.done || !cancel_job(known.queue, known.job.id, failure)) continue;
    known.done = true;
    cancelled.push_back(known.job.name);
  }
  return cancelled;
}

}  // namespace flipwise
