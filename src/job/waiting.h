// Waiting for a printer queue to print the parts handed to it: the flip
// waits until the fronts are out, and a job ends once its backs are.
#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "job/keyboard.h"
#include "job/printer_jobs.h"
#include "job/signals.h"

namespace flipwise {

// A part handed over, as the wait follows it.
struct WatchedPart {
  HandedOver job;
  std::string what;  // "the fronts of report.txt"
  int sheets = 0;    // the sheets it holds, for "sheet 3 of 12"
  bool backs = false;
  bool completed = false;
  bool started = false;  // seen printing: some of its sheets may be out
  bool ended = false;    // cancelled, aborted or stopped: it will not print
  bool again = false;    // sheets printed a second time, after a jam
};

// What a wait watches, and with what.
struct Watch {
  PrinterJobs& printer;
  Keyboard& keys;
  SignalGate& signals;
  std::ostream& err;
  // `err` is a terminal this wide: one status line, rewritten in place; 0:
  // it is none, and a line says when a wait starts.
  int terminal_columns;
  int every_ms = 500;               // how often the printer is asked
  std::set<std::string> told = {};  // troubles said and not cleared yet
  // The terminal's width now (may be empty: terminal_columns, for good).
  std::function<int()> columns_now = {};
  // The terminal can rewrite a line in place; else (TERM=dumb) the status
  // is a line of its own each time it changes.
  bool cursor_control = true;
  std::string last_status = {};
  // The time now in milliseconds, of a clock that only goes on (may be
  // empty: the system's steady clock).
  std::function<long long()> now_ms = {};
  // Nobody decides at a terminal (-c, or keys from a pipe): a job held, or
  // a queue stopped, for the printer's patience is given up.
  bool give_up_when_stuck = false;
};

enum class WaitEnd {
  printed,      // every part is completed
  not_printed,  // a job was cancelled, aborted, or stopped by the printer (said)
  unknown,      // the scheduler could not be asked (said)
  given_up,     // a key at the terminal ended the wait (said)
  signalled,    // an ending signal came: the gate holds it
};

// Waits until every part not completed yet is. Each change in the printer's
// trouble (out of paper, a stopped queue, a held job, ...) is said once, as
// is its clearing. A job stopped by the printer's error policy is
// cancelled, so that it cannot print later without its backs. A scheduler
// that stops answering is asked again until the printer's patience has
// passed on the clock since the first look it did not answer, each look
// then bounded by what is left of it; with `give_up_when_stuck`, a job
// held or on a stopped queue as long is left to the printer, its fate not
// known.
WaitEnd wait_until_printed(Watch& watch, std::vector<WatchedPart>& parts);

// The printer's state reason (without its -error, -warning or -report) in
// words, and in words once it has cleared; empty for one not told.
struct TroubleWords {
  std::string now;
  std::string cleared;
};
TroubleWords trouble_words(const std::string& reason);

}  // namespace flipwise
