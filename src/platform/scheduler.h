// The CUPS print scheduler: a connection to it, and its queues.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/opened.h"

struct _http_s;  // libcups's connection

namespace flipwise {

// A connection to the scheduler that CUPS_SERVER names, or this machine's.
// No request waits longer than the spool timeout: FLIPWISE_SPOOL_TIMEOUT
// seconds, 30 when unset.
class Scheduler {
 public:
  // Fails with "the print scheduler cannot be reached: CAUSE".
  static Opened<Scheduler> connect();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  _http_s* http() const { return http_; }
  // Why the last request failed: that the time ran out, or the
  // scheduler's own words. Call begin_request() before each request, or
  // before the requests that share one time limit.
  // With `within_ms` (not -1) the time limit is that, when it is shorter.
  void begin_request(int within_ms = -1);
  std::string last_error() const;
  // Why the connection itself failed (a write of a request's data): the
  // system's word, or the time having run out.
  std::string transport_error() const;
  // Why the last request failed, whichever way it did.
  std::string failure() const;
  bool timed_out() const { return timed_out_; }
  // True when the last request has the scheduler's own answer, whatever it
  // is: not a connection that broke, or a request the library could not
  // finish.
  bool answered() const;
  // The next wait (for the answer to a request whose body is sent) has at
  // most `ms`, within the limit begun last; end_short_wait() goes back to
  // that limit, the short one's running out forgotten.
  void begin_short_wait(int ms);
  void end_short_wait();
  // The time left of the limit begun last, in milliseconds (0 once out).
  int time_left_ms() const;
  // A new connection in place of one a request broke; false when none can
  // be made in the time left.
  bool reconnect();

  static int timeout_seconds();
  // What is wrong with FLIPWISE_SPOOL_TIMEOUT, when it is set to no number
  // of seconds a request can wait; empty when nothing is.
  static std::string timeout_problem();

 private:
  explicit Scheduler(_http_s* http);
  static int on_timeout(_http_s* http, void* self);

  _http_s* http_;
  bool timed_out_ = false;
  double deadline_ = 0;  // in seconds of the steady clock
  double limit_ = 0;     // the limit begun last, which a short wait is within
};

// Makes a request until `request` says it is done (it has the scheduler's
// own answer, whatever that is): after a failure that was no answer (a
// broken connection, a request the library could not finish), at once
// again on a new connection, for as long as the time limit begun last
// allows. True when it got its answer.
template <typename Request>
bool with_retries(Scheduler& scheduler, Request request) {
  for (;;) {
    if (request()) return true;
    if (scheduler.time_left_ms() <= 0 || !scheduler.reconnect()) return false;
  }
}

// The scheduler as messages name it: its socket, or its host and port.
std::string server_name();

// A queue looked up: its name, or the words that say why there is none.
struct QueueLookup {
  std::string name;
  std::string refusal;  // e.g. "there is no printer queue named x; the queues here are: a, b"
  explicit operator bool() const { return refusal.empty(); }
};

// Looks up the queue named `wanted`, or the default destination when it is
// empty (LPDEST, PRINTER, then the user's and the system's default).
QueueLookup look_up_queue(Scheduler& scheduler, const std::string& wanted);

// The names of the scheduler's queues and classes.
std::vector<std::string> queue_names(Scheduler& scheduler);

// True when the scheduler, if one answers, has a queue named `name`.
bool is_print_queue(const std::string& name);

// True when the queue's printer is driverless (IPP Everywhere, AirPrint)
// and says it takes neither plain text nor PCL (or cannot be asked): the
// raw stream would print nothing it should.
bool may_print_no_text(Scheduler& scheduler, const std::string& queue);

}  // namespace flipwise
