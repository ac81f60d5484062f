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

// A request about job `id` (none for 0) of `queue`, on behalf of the user.
ipp_t* job_request(ipp_op_t operation, const std::string& queue, int id, bool as_user) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri(queue).c_str());
  if (id) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  if (as_user)
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
  return request;
}

// Asks the scheduler for the attributes `names` of the job `id` (or of the
// queue itself, for 0), again on a new connection while it does not answer.
Attributes ask(Scheduler& scheduler, const std::string& queue, int id,
               std::initializer_list<const char*> names) {
  Attributes answer;
  with_retries(scheduler, [&] {
    ipp_t* request = job_request(id ? IPP_OP_GET_JOB_ATTRIBUTES : IPP_OP_GET_PRINTER_ATTRIBUTES,
                                 queue, id, false);
    std::vector<const char*> wanted(names);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(wanted.size()), nullptr, wanted.data());
    ippDelete(answer.response);
    answer.response = cupsDoRequest(scheduler.http(), request, "/");
    return answer.response != nullptr;
  });
  if (answer.response && ippGetStatusCode(answer.response) > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(answer.response);
    answer.response = nullptr;
  }
  // Kept now: a later request, answered, would leave its own words.
  if (!answer.response) answer.failure = scheduler.failure();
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

// Creates the job, then sends the whole part as its one document, all
// within one time limit. A try that failed with no answer of the
// scheduler's (a connection that broke) is made again at once on a new
// connection, its half-made job cancelled first.
bool SpoolerSink::submit() {
  scheduler_.begin_request();
  for (;;) {
    std::string why;
    switch (submit_once(why)) {
      case Try::done: return true;
      case Try::refused: fail(why); return false;
      case Try::undone: return false;  // said, by undo()
      case Try::broke:
        if (scheduler_.time_left_ms() > 0 && scheduler_.reconnect()) continue;
        fail(why);
        return false;
    }
  }
}

SpoolerSink::Try SpoolerSink::submit_once(std::string& why) {
  if (::lseek(part_->fd(), 0, SEEK_SET) != 0) {
    why = std::string("error reading the print job's file: ") + std::strerror(errno);
    return Try::refused;
  }
  cups_option_t media{const_cast<char*>("media"), const_cast<char*>(media_.c_str())};
  const int id = cupsCreateJob(scheduler_.http(), queue_.c_str(), title_.c_str(),
                               media_.empty() ? 0 : 1, media_.empty() ? nullptr : &media);
  if (id <= 0) {
    const bool broke = !scheduler_.answered();
    why = "the print scheduler refused the job: " + scheduler_.failure();
    return broke ? Try::broke : Try::refused;
  }
  handed_ = HandedOver{id, queue_ + "-" + std::to_string(id)};
  if (!send_document(id, why)) {
    const bool broke = !scheduler_.answered() || why.find("whole") != std::string::npos;
    why = "the print scheduler did not take the job: " + why;
    // A document that did not arrive whole is never closed: its job is
    // cancelled, and then made again.
    std::string failure;
    if (!cancel(*handed_, failure)) {
      undo(why, failure);
      return Try::undone;
    }
    handed_.reset();
    return broke ? Try::broke : Try::refused;
  }
  run_.jobs.push_back({*handed_, queue_});
  return Try::done;
}

// Sends the part as the job's document, not yet its last one: a document
// cut short by a failure leaves the job waiting for more, where nothing
// can print it. Only a document the scheduler has whole is made the last
// by closing the job.
bool SpoolerSink::send_document(int id, std::string& why) {
  http_t* http = scheduler_.http();
  // Sent with its length, not in chunks: the scheduler knows where it ends,
  // and a send that fails is seen to.
  ipp_t* request = job_request(IPP_OP_SEND_DOCUMENT, queue_, id, true);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, title_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               format_.c_str());
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 0);
  const std::string resource = "/printers/" + queue_;
  // The length is the whole body's: the request's own bytes, then the part.
  const http_status_t ready =
      cupsSendRequest(http, request, resource.c_str(), ippLength(request) + in_part_);
  ippDelete(request);
  if (ready != HTTP_STATUS_CONTINUE) {
    why = scheduler_.failure();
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
    // A send that failed may be passed over by the library: its error stays.
    if (cupsWriteRequestData(http, block, static_cast<std::size_t>(got)) != HTTP_STATUS_CONTINUE ||
        httpError(http) != 0) {
      why = "the send failed: " + scheduler_.transport_error();
      return false;
    }
  }
  // The scheduler answers as soon as it has the whole document; a send the
  // library passed over leaves it waiting for the rest, and every client
  // with it. Not waited for long, and the connection closed then: the job
  // says whether its document arrived.
  scheduler_.begin_short_wait(std::min(1000, Scheduler::timeout_seconds() * 250));
  ipp_t* answer = cupsGetResponse(http, resource.c_str());
  const bool waited_out = !answer && scheduler_.timed_out();
  scheduler_.end_short_wait();
  const bool taken = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(answer);
  if (waited_out && !scheduler_.reconnect()) {
    why = "the document did not arrive whole: " + scheduler_.failure();
    return false;
  }
  if (!taken && !waited_out) {
    why = scheduler_.failure();
    return false;
  }
  // The library may call a document sent that a broken send cut short:
  // the scheduler says whether it has it, and its size.
  const Attributes job = ask(scheduler_, queue_, id, {"number-of-documents", "job-k-octets"});
  if (!job.response) {
    why = job.failure;
    return false;
  }
  const long kilobytes = static_cast<long>((in_part_ + 1023) / 1024);
  if (job.number("number-of-documents", 0) != 1 || job.number("job-k-octets", 0) < kilobytes) {
    why = "the document did not arrive whole: a send to it failed";
    return false;
  }
  return close_job(id, why);
}

// Makes the job's one document its last. A Close-Job whose answer was lost
// may have been done: the job says whether it still waits for documents.
bool SpoolerSink::close_job(int id, std::string& why) {
  const bool closed = with_retries(scheduler_, [&] {
    ipp_t* close = job_request(IPP_OP_CLOSE_JOB, queue_, id, true);
    ipp_t* answer = cupsDoRequest(scheduler_.http(), close, "/jobs/");
    const bool done = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(answer);
    if (done || !answer) return done;
    // Refused: done already, if the job no longer waits for a document.
    const Attributes job = ask(scheduler_, queue_, id, {"job-state-reasons"});
    const std::vector<std::string> reasons = job.keywords("job-state-reasons");
    return job.response &&
           std::find(reasons.begin(), reasons.end(), "job-incoming") == reasons.end();
  });
  if (!closed) why = scheduler_.failure();
  return closed;
}

// A job the part could not be completed for, and that could not be
// cancelled either: its fate is open, and said so.
void SpoolerSink::undo(const std::string& why, const std::string& cancel_failure) {
  fail(why + "; cancelling job " + handed_->name + " failed too: " + cancel_failure);
  run_.jobs.push_back({*handed_, queue_});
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
