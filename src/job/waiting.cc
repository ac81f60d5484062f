#include "job/waiting.h"

#include <algorithm>
#include <chrono>

namespace flipwise {
namespace {

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool has(const std::vector<std::string>& reasons, std::string_view reason) {
  return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

// The reasons of a look as the troubles told: keywords without severity,
// only those worth telling.
std::set<std::string> troubles_of(const JobLook& look, const WatchedPart& part) {
  std::set<std::string> troubles;
  for (std::string reason : look.reasons) {
    for (std::string_view severity : {"-error", "-warning", "-report"})
      if (ends_with(reason, severity)) reason.resize(reason.size() - severity.size());
    if (!trouble_words(reason).now.empty()) troubles.insert(reason);
  }
  if (look.printer_stopped) troubles.insert("paused");
  // A job held for a document still to come is the run's own doing, not
  // trouble to tell: it is cancelled.
  if (look.state == JobState::held && !has(look.job_reasons, "job-incoming"))
    troubles.insert("held " + part.job.name);
  return troubles;
}

// Takes the status line off its row, where the terminal can rewrite it.
void clear_status(Watch& w) {
  if (w.terminal_columns > 0 && w.cursor_control) w.err << "\r\x1b[K";
}

void say(Watch& w, const std::string& line) {
  clear_status(w);
  w.err << "***** " << line << '\n';
}

// Says each trouble that came or went since the last look.
void tell_trouble(Watch& w, const JobLook& look, const WatchedPart& part) {
  const std::set<std::string> now = troubles_of(look, part);
  const std::string printer = "printer " + w.printer.queue() + ": ";
  for (const std::string& gone : w.told)
    if (!now.contains(gone)) say(w, printer + trouble_words(gone).cleared);
  for (const std::string& came : now)
    if (!w.told.contains(came)) say(w, printer + trouble_words(came).now);
  w.told = now;
}

std::string state_words(const JobLook& look) {
  switch (look.state) {
    case JobState::pending: return "waiting in the queue";
    case JobState::held: return "held";
    case JobState::processing: return "printing";
    case JobState::stopped: return "stopped";
    default: return "done";
  }
}

// The status line within `width` columns: the job, its state and sheets,
// then the printer's message, cut first, then the hint, which goes when
// even the rest does not fit. The file is named by the line above it.
std::string status_line(const WatchedPart& part, const JobLook& look, std::size_t width) {
  std::string line = "  job " + part.job.name + ": " + state_words(look);
  if (look.sheets_done >= 0)
    line += ", sheet " + std::to_string(look.sheets_done) + " of " + std::to_string(part.sheets);
  const std::string hint = "; a key stops the wait";
  std::string message = look.message.empty() ? "" : " (" + look.message + ")";
  if (line.size() + hint.size() > width) return line.substr(0, width);
  if (line.size() + message.size() + hint.size() > width) {
    const std::size_t room = width - line.size() - hint.size();
    message = room > 5 ? message.substr(0, room - 4) + "...)" : "";
  }
  return line + message + hint;
}

// Rewrites the status line in place; without cursor control (TERM=dumb),
// writes it on a line of its own when it changes.
void show_status(Watch& w, const WatchedPart& part, const JobLook& look) {
  // The width read each time: the window may have been made narrower.
  const int columns = w.columns_now ? w.columns_now() : w.terminal_columns;
  const std::string line =
      status_line(part, look, static_cast<std::size_t>(std::max(columns - 1, 1)));
  if (!w.cursor_control) {
    if (line != w.last_status) w.err << line << '\n' << std::flush;
    w.last_status = line;
    return;
  }
  w.err << '\r' << line << "\x1b[K" << std::flush;
}

// Why a job the scheduler calls completed did not print: an error among
// its reasons (the printer refused the document), or no sheet counted by a
// printer that counts them although the part has sheets; empty when it
// printed.
std::string completed_unprinted(const JobLook& look, const WatchedPart& part) {
  for (const std::string& reason : look.job_reasons)
    if (ends_with(reason, "-error") || reason == "job-completed-with-errors")
      return "the printer reported " + reason;
  if (look.counts_sheets && look.sheets_done == 0 && part.sheets > 0)
    return "the printer printed no sheet of it";
  return {};
}

// Cancels a job of the run's own held by the scheduler itself (waiting for
// a document that did not arrive whole): nothing would ever print it.
bool held_for_the_run(Watch& w, WatchedPart& part, const JobLook& look, const std::string& job) {
  if (look.state != JobState::held || !has(look.job_reasons, "job-incoming")) return false;
  std::string failure;
  part.ended = w.printer.cancel(part.job, failure);
  say(w, job + ", was held by the scheduler for a document that did not arrive whole" +
             (part.ended ? ": it is cancelled" : ""));
  if (!part.ended) say(w, "cannot cancel job " + part.job.name + ": " + failure);
  return true;
}

// Says why a job that ended unprinted did; true when it has. A job that
// will not print is marked so: one stopped by the printer's error policy
// once it is cancelled.
bool ended_unprinted(Watch& w, WatchedPart& part, const JobLook& look) {
  const std::string job = "job " + part.job.name + ", " + part.what;
  const std::string why = look.message.empty() ? "" : " (" + look.message + ")";
  if (held_for_the_run(w, part, look, job)) return true;
  if (look.state == JobState::completed) {
    const std::string refused = completed_unprinted(look, part);
    if (refused.empty()) return false;
    say(w, job + ", was not printed: " + refused + why);
    part.ended = true;
  } else if (look.state == JobState::cancelled) {
    say(w, job + ", was cancelled");
    part.ended = true;
  } else if (look.state == JobState::aborted) {
    say(w, job + ", was aborted by the printer" + why);
    part.ended = true;
  } else if (look.stopped_by_error) {
    std::string failure;
    part.ended = w.printer.cancel(part.job, failure);
    say(w, job + ", stopped the printer" + why + (part.ended ? ": it is cancelled" : ""));
    if (!part.ended) say(w, "cannot cancel job " + part.job.name + ": " + failure);
  } else {
    return false;
  }
  return true;
}

}  // namespace

TroubleWords trouble_words(const std::string& reason) {
  static const struct {
    const char* reason;
    TroubleWords words;
  } known[] = {
      {"media-empty", {"out of paper", "paper is in again"}},
      {"media-needed", {"out of paper", "paper is in again"}},
      {"media-jam", {"a paper jam", "the jam is cleared"}},
      {"door-open", {"a door is open", "the door is closed"}},
      {"cover-open", {"the cover is open", "the cover is closed"}},
      {"toner-empty", {"out of toner", "toner is in again"}},
      {"marker-supply-empty", {"out of ink or toner", "ink or toner is in again"}},
      {"offline", {"offline", "online again"}},
      {"paused", {"the queue is stopped (cupsenable starts it)", "the queue is started again"}},
  };
  for (const auto& entry : known)
    if (reason == entry.reason) return entry.words;
  if (reason.starts_with("held "))
    return {"job " + reason.substr(5) + " is held", "job " + reason.substr(5) + " is released"};
  return {};
}

namespace {

long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WaitEnd wait_until_printed(Watch& w, std::vector<WatchedPart>& parts) {
  const auto now = [&w] { return w.now_ms ? w.now_ms() : steady_ms(); };
  const WatchedPart* announced = nullptr;
  // A job is asked after soon, then less often: most print in a moment.
  int pause_ms = std::min(50, w.every_ms);
  // When the scheduler first did not answer (restarted, say); -1 while it
  // answers.
  long long silent_since = -1;
  long long stuck_since = -1;  // held, or its queue stopped, since then
  const int patience = w.printer.patience_ms();
  w.keys.begin_wait();
  for (;;) {
    const auto part =
        std::find_if(parts.begin(), parts.end(), [](const WatchedPart& p) { return !p.completed; });
    if (part == parts.end()) return WaitEnd::printed;
    if (announced != &*part && w.terminal_columns == 0)
      say(w, "waiting for job " + part->job.name + ", " + part->what + ", to be printed");
    announced = &*part;
    const long long asked = now();
    w.printer.limit_looks(silent_since < 0 ? -1
                                           : static_cast<int>(std::max<long long>(
                                                 1, patience - (asked - silent_since))));
    const JobLook look = w.printer.look(part->job);
    if (!look.failure.empty()) {
      if (silent_since < 0) {
        silent_since = asked;
        say(w, "the print scheduler does not answer (" + look.failure + "): asking again");
      }
      if (now() - silent_since >= patience) {
        w.printer.limit_looks(-1);
        say(w, "cannot look at job " + part->job.name + ": " + look.failure);
        return WaitEnd::unknown;
      }
    } else {
      if (silent_since >= 0) {
        say(w, "the print scheduler answers again");
        w.printer.limit_looks(-1);
      }
      silent_since = -1;
      tell_trouble(w, look, *part);
      // Printing with no sheet done yet has put nothing on paper, as far as
      // a printer that counts its sheets says.
      part->started = part->started || look.sheets_done > 0 ||
                      (look.state == JobState::processing && look.sheets_done < 0);
      if (ended_unprinted(w, *part, look)) return WaitEnd::not_printed;
      if (look.state == JobState::completed) {
        part->completed = true;
        say(w, "job " + part->job.name + ", " + part->what + ", is printed");
        stuck_since = -1;
        continue;
      }
      const bool stuck = look.state == JobState::held || look.printer_stopped;
      stuck_since = !stuck ? -1 : stuck_since < 0 ? asked : stuck_since;
      if (w.give_up_when_stuck && stuck && now() - stuck_since >= patience) {
        say(w, "job " + part->job.name + ", " + part->what + ", is " +
                   (look.printer_stopped ? "on a stopped queue" : "held") + " after " +
                   std::to_string(patience / 1000) + " s: it is left to the printer (lpstat -o " +
                   w.printer.queue() + " shows it)");
        return WaitEnd::unknown;
      }
      if (w.terminal_columns > 0) show_status(w, *part, look);
    }
    const bool key = w.keys.pause(pause_ms);
    pause_ms = std::min(pause_ms * 2, w.every_ms);
    if (key) {
      say(w, "stopped waiting for job " + part->job.name + ", " + part->what +
                 ": it is left to the printer");
      return WaitEnd::given_up;
    }
    if (w.signals.held()) {
      clear_status(w);
      return WaitEnd::signalled;
    }
  }
}

}  // namespace flipwise
