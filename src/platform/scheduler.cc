#include "platform/scheduler.h"

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace flipwise {
namespace {

// For a scheduler reached through a socket file, the system's own word on
// why it cannot be reached ("No such file or directory") says more than
// libcups's ("Host is down").
std::string why_unreachable(const char* server) {
  if (server[0] != '/') return server_name() + ": " + cupsLastErrorString();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, server, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (connected) return cupsLastErrorString();
  return std::string(server) + ": " + std::strerror(error);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

namespace {

constexpr int default_timeout = 30, longest_timeout = 86400;

// FLIPWISE_SPOOL_TIMEOUT as seconds: digits alone, from 1 to a day; 0 for
// anything else.
int timeout_asked(const char* text) {
  long seconds = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || seconds > longest_timeout) return 0;
    seconds = seconds * 10 + (*c - '0');
  }
  return seconds >= 1 && seconds <= longest_timeout ? static_cast<int>(seconds) : 0;
}

}  // namespace

int Scheduler::timeout_seconds() {
  const char* text = std::getenv("FLIPWISE_SPOOL_TIMEOUT");
  const int seconds = text ? timeout_asked(text) : 0;
  return seconds > 0 ? seconds : default_timeout;
}

std::string Scheduler::timeout_problem() {
  const char* text = std::getenv("FLIPWISE_SPOOL_TIMEOUT");
  if (!text || timeout_asked(text) > 0) return {};
  return "FLIPWISE_SPOOL_TIMEOUT=" + std::string(text) + " is no number of seconds from 1 to " +
         std::to_string(longest_timeout) + ": " + std::to_string(default_timeout) + " s are used";
}

Opened<Scheduler> Scheduler::connect() {
  const char* server = cupsServer();
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              timeout_seconds() * 1000, nullptr);
  if (!http) return {nullptr, "the print scheduler cannot be reached: " + why_unreachable(server)};
  std::unique_ptr<Scheduler> scheduler(new Scheduler(http));
  // A connection still being made (to an address nothing answers at) is
  // no scheduler yet: one request tells, within the time limit.
  // Something other than a scheduler may answer there (a web server, a
  // proxy): it does not answer in IPP.
  ipp_t* answer = nullptr;
  with_retries(*scheduler, [&] {
    ippDelete(answer);
    answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    return answer || (scheduler->answered() && httpGetStatus(http) != HTTP_STATUS_OK);
  });
  const ipp_status_t status = answer ? ippGetStatusCode(answer) : cupsLastError();
  const http_status_t web = httpGetStatus(http);
  ippDelete(answer);
  std::string why;
  if (scheduler->timed_out() ||
      (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND))
    why = scheduler->failure();
  else if (!answer && web != HTTP_STATUS_OK)
    why = "what answers there is no print scheduler (HTTP " + std::to_string(int(web)) + " " +
          httpStatus(web) + ")";
  if (scheduler->timed_out()) return {nullptr, why};  // said with its name already
  if (!why.empty())
    return {nullptr, "the print scheduler cannot be reached: " + server_name() + ": " + why};
  return {std::move(scheduler), {}};
}

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Asked four times a second while a request waits, the time limit is one for all
// the requests since begin_request(), not one for each.
Scheduler::Scheduler(http_t* http) : http_(http) {
  httpSetTimeout(http_, 0.25, on_timeout, this);
  begin_request();
}

Scheduler::~Scheduler() { httpClose(http_); }

bool Scheduler::answered() const {
  if (timed_out_ || httpError(http_) != 0) return false;
  const ipp_status_t status = cupsLastError();
  return status != IPP_STATUS_ERROR_INTERNAL && status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE &&
         status != IPP_STATUS_ERROR_BAD_REQUEST;
}

int Scheduler::time_left_ms() const {
  const double left = deadline_ - steady_seconds();
  return left > 0 ? static_cast<int>(left * 1000) : 0;
}

bool Scheduler::reconnect() {
  if (timed_out_) return false;
  return httpReconnect2(http_, std::max(time_left_ms(), 1), nullptr) == 0;
}

void Scheduler::begin_request(int within_ms) {
  timed_out_ = false;
  const double limit =
      within_ms >= 0 ? std::min<double>(within_ms / 1000.0, timeout_seconds()) : timeout_seconds();
  deadline_ = limit_ = steady_seconds() + limit;
}

void Scheduler::begin_short_wait(int ms) {
  deadline_ = std::min(limit_, steady_seconds() + ms / 1000.0);
}

void Scheduler::end_short_wait() {
  deadline_ = limit_;
  timed_out_ = timed_out_ && steady_seconds() >= limit_;
}

// Called while a request waits: it is given up once the time is out.
int Scheduler::on_timeout(http_t*, void* self) {
  Scheduler& scheduler = *static_cast<Scheduler*>(self);
  if (steady_seconds() < scheduler.deadline_) return 1;
  scheduler.timed_out_ = true;
  return 0;
}

std::string Scheduler::last_error() const {
  if (timed_out_)
    return "the print scheduler " + server_name() + " did not answer within " +
           std::to_string(timeout_seconds()) + " s (FLIPWISE_SPOOL_TIMEOUT)";
  return cupsLastErrorString();
}

std::string Scheduler::transport_error() const {
  if (timed_out_) return last_error();
  const int error = httpError(http_);
  return error ? std::strerror(error) : "the connection broke off";
}

std::string Scheduler::failure() const {
  if (timed_out_ || httpError(http_) == 0) return last_error();
  return transport_error();
}

std::string server_name() {
  const char* server = cupsServer();
  return server[0] == '/' ? server : std::string(server) + ":" + std::to_string(ippPort());
}

std::vector<std::string> queue_names(Scheduler& scheduler) {
  cups_dest_t* dests = nullptr;
  int count = 0;
  scheduler.begin_request();
  with_retries(scheduler, [&] {
    cupsFreeDests(count, dests);
    dests = nullptr;
    count = cupsGetDests2(scheduler.http(), &dests);
    const ipp_status_t status = cupsLastError();
    return scheduler.answered() &&
           (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND);
  });
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    if (!dests[i].instance) names.emplace_back(dests[i].name);
  cupsFreeDests(count, dests);
  return names;
}

namespace {

// Why the last request could not be answered at all (the connection broke,
// the time ran out), said with the scheduler's name; empty when it was
// answered, "not found" included.
std::string unanswered(const Scheduler& scheduler) {
  const ipp_status_t status = cupsLastError();
  if (scheduler.timed_out()) return scheduler.last_error();
  if (scheduler.answered() &&
      (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND))
    return {};
  return "the print scheduler " + server_name() +
         " could not be asked for its queues: " + scheduler.failure();
}

// True when `dest` is one of the scheduler's own queues, not a printer
// only found on the network (DNS-SD), which it has no queue for yet.
bool is_queue_of(Scheduler& scheduler, const cups_dest_t* dest) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", dest->name);
  bool found = false;
  scheduler.begin_request();
  with_retries(scheduler, [&] {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* answer = cupsDoRequest(scheduler.http(), request, "/");
    found = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(answer);
    return answer != nullptr;
  });
  return found;
}

// Has the scheduler set up the temporary queue of a printer found on the
// network, as asking about the printer does; within the time limit, as the
// library waits for the queue without one of its own. On a connection of
// its own, in a thread left behind when the time runs out.
bool set_up_queue(const cups_dest_t& found) {
  cups_dest_t* dest = nullptr;
  cupsCopyDest(const_cast<cups_dest_t*>(&found), 0, &dest);
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> set_up = done->get_future();
  std::thread([dest, done] {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                Scheduler::timeout_seconds() * 1000, nullptr);
    cups_dinfo_t* info = http ? cupsCopyDestInfo(http, dest) : nullptr;
    const bool made = info != nullptr;
    if (info) cupsFreeDestInfo(info);
    if (http) httpClose(http);
    cupsFreeDests(1, dest);
    done->set_value(made);
  }).detach();
  return set_up.wait_for(std::chrono::seconds(Scheduler::timeout_seconds())) ==
             std::future_status::ready &&
         set_up.get();
}

}  // namespace

QueueLookup look_up_queue(Scheduler& scheduler, const std::string& wanted) {
  // Looked up again on a new connection until the scheduler itself says
  // there is none: a request that broke leaves no dest and no word of why.
  // The library says "not found" of a lookup whose request broke, too: it
  // is believed when it comes twice, the second time on a new connection.
  cups_dest_t* dest = nullptr;
  int not_found = 0;
  scheduler.begin_request();
  with_retries(scheduler, [&] {
    dest = cupsGetNamedDest(scheduler.http(), wanted.empty() ? nullptr : wanted.c_str(), nullptr);
    if (dest) return true;
    const bool said = scheduler.answered() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    return said && ++not_found == 2;
  });
  if (dest) {
    QueueLookup found{dest->name, {}};
    if (!is_queue_of(scheduler, dest) && !set_up_queue(*dest))
      found = {{},
               "printer " + found.name + " was found on the network, but the print scheduler " +
                   server_name() + " set up no queue for it within " +
                   std::to_string(Scheduler::timeout_seconds()) + " s (FLIPWISE_SPOOL_TIMEOUT)"};
    cupsFreeDests(1, dest);
    return found;
  }
  if (const std::string why = unanswered(scheduler); !why.empty()) return {{}, why};
  const std::vector<std::string> names = queue_names(scheduler);
  if (const std::string why = unanswered(scheduler); !why.empty()) return {{}, why};
  if (names.empty()) return {{}, "no printer queue is set up here"};
  if (wanted.empty())
    return {{},
            "no default printer: name one with -sp<queue>; the queues here are: " + joined(names)};
  return {{},
          "there is no printer queue named " + wanted + "; the queues here are: " + joined(names)};
}

bool is_print_queue(const std::string& name) {
  if (name.empty()) return false;
  Opened<Scheduler> scheduler = Scheduler::connect();
  if (!scheduler) return false;
  return static_cast<bool>(look_up_queue(*scheduler.value, name));
}

namespace {

bool mentions(const char* text, std::initializer_list<const char*> words) {
  if (!text) return false;
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : words)
    if (folded.find(word) != std::string::npos) return true;
  return false;
}

// The document formats the printer itself (at its IPP address) says it
// takes; none when it cannot be asked.
std::vector<std::string> printer_formats(const char* device_uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (!device_uri ||
      httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      (std::strcmp(scheme, "ipp") != 0 && std::strcmp(scheme, "ipps") != 0))
    return {};
  http_t* http = httpConnect2(
      host, port, nullptr, AF_UNSPEC,
      std::strcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
      Scheduler::timeout_seconds() * 1000, nullptr);
  if (!http) return {};
  httpSetTimeout(http, Scheduler::timeout_seconds(), nullptr, nullptr);
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, device_uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supported");
  ipp_t* response = cupsDoRequest(http, request, resource);
  std::vector<std::string> formats;
  ipp_attribute_t* found =
      response ? ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE)
               : nullptr;
  for (int i = 0; found && i < ippGetCount(found); ++i)
    formats.emplace_back(ippGetString(found, i, nullptr));
  ippDelete(response);
  httpClose(http);
  return formats;
}

}  // namespace

bool may_print_no_text(Scheduler& scheduler, const std::string& queue) {
  // The queue as the scheduler itself has it (a printer of the same name
  // found on the network would answer cupsGetNamedDest).
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", queue.c_str());
  const auto ask = [&scheduler, &uri] {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const char* wanted[] = {"printer-make-and-model", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    scheduler.begin_request();
    return cupsDoRequest(scheduler.http(), request, "/");
  };
  // Asked twice if need be: a request that failed would leave the model
  // unknown, and the hint unsaid, for a driverless printer.
  ipp_t* response = ask();
  if (!response) response = ask();
  const auto text = [response](const char* name) -> std::string {
    ipp_attribute_t* found = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
    const char* value = found ? ippGetString(found, 0, nullptr) : nullptr;
    return value ? value : "";
  };
  const std::string model = text("printer-make-and-model"), device = text("device-uri");
  ippDelete(response);
  const bool driverless = mentions(model.c_str(), {"ipp everywhere", "driverless", "airprint"}) ||
                          mentions(device.c_str(), {"driverless", "everywhere"});
  if (!driverless) return false;
  // application/octet-stream is the printer sensing which of the formats
  // it lists a job is in: it takes text only if text is among them.
  for (const std::string& format : printer_formats(device.c_str()))
    if (format == "text/plain" || format == "application/vnd.hp-pcl") return false;
  return true;
}

}  // namespace flipwise
