#include "job/passes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/info_line.h"
#include "job/report.h"

namespace flipwise {
namespace {

// What the first pass printed, and what it left for the backs.
struct Backs {
  int fronts = 0;                    // fronts printed
  int count = 0;                     // backs held
  std::vector<std::uint32_t> sizes;  // each held back's bytes, when they print reversed
  bool too_large = false;            // one of them did not fit its size
  std::uint64_t end = 0;             // where the last one ends
  int last_in_range = 0;             // the last page of the range that exists, either side
  bool holding = true;  // the first copy's pass keeps the backs; the others print fronts
};

// True when a copy's last sheet has a front but no back: it needs a blank
// back wherever other backs follow it in the stack, or they would land a
// sheet early.
bool last_sheet_has_no_back(const Backs& backs) {
  return backs.count > 0 && backs.last_in_range % 2 != 0;
}

// The blank backs the backs' part carries for `copies` copies: before each
// copy when the backs go last page first (each copy's last sheet comes
// first), else between the copies.
int blank_backs(const Backs& backs, const SidePlan& plan, int copies) {
  if (!last_sheet_has_no_back(backs)) return 0;
  return plan.reverse ? copies : copies - 1;
}

// Once blocks of a file or standard output are out, a signal leaves the
// file printed in part there; a printer's parts are told of as they go.
void note_output_in_part(Passes& p) {
  const Sink& out = p.writer.destination;
  if (p.told_in_part || !p.tell_on_signal || out.all_or_nothing() ||
      out.delivered() == p.delivered_at_start)
    return;
  p.told_in_part = true;
  p.tell_on_signal("***** " + std::string(p.input_name) + " was printed only in part to " +
                   out.name() + "\n");
}

// True when the page just written reached its sinks; otherwise says why.
bool page_written(Passes& p) {
  note_output_in_part(p);
  const Writer& w = p.writer;
  if (w.holding && w.holding->failed()) {
    if (!w.lost_held_line.empty()) p.err << "*****ERROR writing tmp " << w.lost_held_line << '\n';
    p.err << "***** " << w.holding->failure() << '\n';
    return false;
  }
  if (!w.destination.failed()) return true;
  p.err << "***** " << w.destination.failure() << '\n';
  return false;
}

// What to say if a signal ends the job now, for a destination that takes
// each part whole and so knows exactly what is on paper.
void tell_on_signal(Passes& p, std::string line) {
  if (p.tell_on_signal && p.writer.destination.all_or_nothing()) p.tell_on_signal(line);
}

// A signal came while a printer's job was waited for: the run's jobs not
// printed yet are cancelled, and the program ends as the signal asks.
void end_by_signal(Passes& p, const SidePlan& plan) {
  const int signal_number = p.signals->held();
  const std::vector<std::string> cancelled = p.printer->cancel_unfinished();
  for (const std::string& job : cancelled) p.err << "***** cancelled job " << job << '\n';
  // A part cancelled is not printed only when the scheduler says it never
  // began to print it: one cancelled while printing has an unknown fate.
  for (WatchedPart& part : p.parts)
    if (!part.completed &&
        std::find(cancelled.begin(), cancelled.end(), part.job.name) != cancelled.end()) {
      const JobLook after = p.printer->look(part.job);
      part.ended = after.failure.empty() && !after.ever_processed && !part.started;
    }
  say_what_was_printed(p, plan);
  if (p.tell_on_signal) p.tell_on_signal("");
  p.ended_by_signal = true;
  p.signals->end_by(signal_number);
}

// Waits for the printer to print what was handed to it. The fronts' wait
// may be ended by a key, and the flip comes then; at the `last` wait that
// leaves the job's fate open, a failure.
bool wait_for_printer(Passes& p, const SidePlan& plan, bool last) {
  Watch watch{*p.printer, p.keys, *p.signals, p.err, p.terminal_columns};
  watch.columns_now = p.columns_now;
  watch.cursor_control = p.cursor_control;
  const WaitEnd end = wait_until_printed(watch, p.parts);
  if (end == WaitEnd::signalled) {
    end_by_signal(p, plan);
    return false;
  }
  return end == WaitEnd::printed || (end == WaitEnd::given_up && !last);
}

// Hands the part written so far on to the destination. A printer queue
// takes it as a job, whole even if a signal comes meanwhile, and the job
// is waited for until it is printed.
bool hand_over(Passes& p, const SidePlan& plan, const char* side, int sheets, bool last) {
  Sink& out = p.writer.destination;
  if (!p.printer) return out.finish() || page_written(p);
  p.signals->hold();
  bool done = out.finish();
  if (!done) page_written(p);
  if (const std::optional<HandedOver> job = p.printer->last_handed_over()) {
    const std::string what = std::string("the ") + side + " of " + std::string(p.input_name);
    p.parts.push_back({*job, what, sheets, side[0] == 'b'});
    if (done) {
      p.err << "***** " << what << " are job " << job->name << '\n';
      done = wait_for_printer(p, plan, last);
      if (p.ended_by_signal) return false;
    }
  }
  // Past the wait a signal ends the program at once again, saying this.
  if (done)
    tell_on_signal(p, last ? "***** all of " + std::string(p.input_name) + " was printed\n"
                           : what_was_printed(p, plan) + "\n");
  p.signals->release();
  return done;
}

// Makes the destination ready (a file is emptied) and sends the
// initialisation string, once, before its first page; false when it cannot
// be made ready (said by page_written()).
bool begin_output(Passes& p) {
  if (p.output_begun) return true;
  p.output_begun = true;
  Sink& out = p.writer.destination;
  if (!out.start()) return false;
  send_init_string(out, p.init_string, p.err);
  return true;
}

// Prints or holds page `number`, as the plan says.
void take_page(Passes& p, const SidePlan& plan, Backs& backs) {
  const int number = p.writer.position.page_number;
  if (!in_range(plan, number)) return;
  backs.last_in_range = number;
  if (!prints_page(plan, number)) return;
  if (number % 2 != 0) {
    ++backs.fronts;
    if (begin_output(p)) print_page(p.writer, p.reader.page, p.reader.state);
    return;
  }
  if (!backs.holding) return;
  ++backs.count;
  const std::uint64_t start = p.writer.holding->position();
  print_page(p.writer, p.reader.page, p.reader.state);
  // Sizes, not offsets: 4 bytes a back. One of 4 GiB or more is beyond any
  // printer, and refused.
  if (!plan.reverse) return;
  const std::uint64_t size = p.writer.holding->position() - start;
  backs.too_large = backs.too_large || size > UINT32_MAX;
  backs.sizes.push_back(static_cast<std::uint32_t>(size));
}

bool print_fronts(Passes& p, bool unformatted, const SidePlan& plan, Backs& backs) {
  if (!p.input.rewind()) {
    p.err << "***** cannot read " << p.input_name << " again: " << p.input.source().failure()
          << '\n';
    return false;
  }
  start_pass(p.reader.state);
  const int limit = first_pass_limit(p.settings, unformatted);
  PagePosition& at = p.writer.position;
  at.page_number = 0;
  for (;;) {
    bool more = read_page(p.reader, p.input, p.settings, limit);
    ++at.page_number;
    if (more || p.reader.state.last_lines != 0) take_page(p, plan, backs);
    if (!page_written(p)) return false;
    if (!more) break;
  }
  if (p.writer.holding && backs.holding) {
    p.writer.holding->flush();
    backs.end = p.writer.holding->position();
  }
  return page_written(p) && !input_failed(p.err, p.input_name, p.input.source()) &&
         !input_changed(p.err, p.input_name, p.input.source(), "changed while it was printed");
}

// Everything printed so far reaches the printer, and a printer queue has
// printed it, before the operator is asked to turn the sheets. With one
// side only there is nothing to turn.
bool flip(Passes& p, const SidePlan& plan, const Backs& backs) {
  if (plan.fronts) {
    if (!hand_over(p, plan, "fronts", backs.fronts, !plan.backs)) return false;
    p.fronts_printed = true;
    p.delivered_after_fronts = p.writer.destination.delivered();
  }
  const std::string pages = std::to_string(p.writer.position.page_number);
  if (!p.wait_for_flip) {
    p.err << "***** " << pages << " pages\n";
  } else if (plan.fronts && plan.backs && p.at_the_flip) {
    if (!p.at_the_flip()) return false;
  } else if (plan.fronts && plan.backs) {
    ask(p.keys, p.err,
        "***** " + pages + " pages-OK switch printer & paper for other side - THEN press a key\n" +
            stack_instruction(p.settings.stack, p.printer != nullptr));
    const int key = p.keys.read_key(false);
    p.keys.answered();
    if (key == no_key) {
      say_keys_failed(p.keys, p.err);
      return false;
    }
  }
  return true;
}

// Copies bytes [from, to) of the holding file, backs laid out already, to
// the destination.
bool copy_backs(Passes& p, std::uint64_t from, std::uint64_t to) {
  if (!begin_output(p)) return page_written(p);
  bool read = p.held->seek(from, to);
  for (std::uint64_t left = to - from; read && left > 0;) {
    const std::string_view bytes = p.held->take(left);
    read = !bytes.empty();
    p.writer.destination.write(bytes);
    left -= bytes.size();
    if (!page_written(p)) return false;
  }
  if (read && !p.held->source().failed()) return true;
  p.err << "***** error reading tmp file: "
        << (p.held->source().failed() ? p.held->source().failure() : "it ended early") << '\n';
  return false;
}

// The held backs last page first.
bool copy_backs_reversed(Passes& p, const Backs& backs) {
  std::uint64_t end = backs.end;
  for (std::size_t k = backs.sizes.size(); k-- > 0; end -= backs.sizes[k])
    if (!copy_backs(p, end - backs.sizes[k], end)) return false;
  return true;
}

// The backs of every copy, each copy's together; with a blank back where a
// copy's last sheet has none and other backs follow it in the stack.
bool print_backs(Passes& p, const SidePlan& plan, const Backs& backs) {
  if (!p.held->rewind()) {
    p.err << "***** error reading tmp file: " << p.held->source().failure() << '\n';
    return false;
  }
  if (plan.reverse && backs.too_large) {
    p.err << "***** a back of " << p.input_name << " is too large to print in reverse order\n";
    return false;
  }
  const bool blank = last_sheet_has_no_back(backs);
  const int copies = p.settings.copies;
  for (int copy = 0; copy < copies; ++copy) {
    if (plan.reverse) {
      if (blank && begin_output(p)) p.writer.destination.write("\r\f");
      if (!copy_backs_reversed(p, backs)) return false;
    } else {
      if (!copy_backs(p, 0, backs.end)) return false;
      if (blank && copy + 1 < copies) p.writer.destination.write("\r\f");
    }
  }
  return true;
}

// No page to print (a range with none in it, a file of blank lines):
// nothing is printed, not even the initialisation string, the destination
// is left as it was, and there is nothing to turn.
bool nothing_to_print(Passes& p) {
  p.writer.destination.abandon();
  const Settings& s = p.settings;
  if (s.first_page > 1 || s.last_page)
    p.err << "***** no page of " << p.input_name << " is in the range " << s.first_page << '-'
          << (s.last_page ? std::to_string(*s.last_page) : "") << '\n';
  p.err << "***** nothing of " << p.input_name << " to print\n";
  tell_on_signal(p, "");
  return true;
}

// Ends the job's use of the destination once every part is handed on: a
// file is closed, where a network file system may say at last that a
// write failed.
bool end_output(Passes& p) {
  Sink& out = p.writer.destination;
  if (!out.finish()) return page_written(p);
  p.all_handed_on = true;
  return out.end() || page_written(p);
}

}  // namespace

std::string what_was_printed(const Passes& p, const SidePlan& plan) {
  const Sink& out = p.writer.destination;
  if (p.all_handed_on && !p.printer)
    return "***** all of " + std::string(p.input_name) + " was written to " + out.name() +
           ", but closing it failed: what of it is there is not known";
  OnPaper fronts = OnPaper::none, backs = OnPaper::none;
  std::string open_jobs;
  if (p.printer) {
    // What the queue printed of each part: none of one never handed over.
    for (const WatchedPart& part : p.parts) {
      const OnPaper fate = part.completed ? OnPaper::whole
                           : part.ended   ? (part.started ? OnPaper::in_part : OnPaper::none)
                                          : OnPaper::unknown;
      (part.backs ? backs : fronts) = fate;
      if (fate == OnPaper::unknown) open_jobs += (open_jobs.empty() ? "" : ", ") + part.job.name;
    }
  } else {
    // A file or device has whatever blocks it was given.
    const std::size_t now = out.delivered();
    const std::size_t from = p.fronts_printed ? p.delivered_after_fronts : p.delivered_at_start;
    const OnPaper last = now == from ? OnPaper::none : OnPaper::in_part;
    fronts = p.fronts_printed ? OnPaper::whole : plan.fronts ? last : OnPaper::none;
    backs = p.fronts_printed || !plan.fronts ? last : OnPaper::none;
  }
  const std::string name(p.input_name);
  if (!open_jobs.empty())
    return "***** what of " + name + " is printed is not known: lpstat -W all shows job " +
           open_jobs;
  if (fronts == OnPaper::none && backs == OnPaper::none)
    return "***** nothing of " + name + " was printed";
  if (!plan.fronts) return "***** the backs of " + name + " were printed only in part";
  if (fronts == OnPaper::in_part)
    return "***** the fronts of " + name + " were printed only in part" +
           (plan.backs ? "; the backs were not" : "");
  return "***** the fronts of " + name + " were printed; the backs " +
         (backs == OnPaper::none ? "were not" : "only in part");
}

void say_what_was_printed(Passes& p, const SidePlan& plan) {
  p.writer.destination.abandon();
  p.err << what_was_printed(p, plan) << '\n';
}

bool input_failed(std::ostream& err, std::string_view input_name, const ByteSource& input) {
  if (!input.failed()) return false;
  err << "***** error reading " << input_name << ": " << input.failure() << '\n';
  return true;
}

bool input_changed(std::ostream& err, std::string_view input_name, const ByteSource& input,
                   std::string_view how) {
  if (!input.changed()) return false;
  const std::string cause = input.look_failure();
  if (cause.empty())
    err << "***** " << input_name << ' ' << how << '\n';
  else
    err << "***** cannot look at " << input_name << ": " << cause << '\n';
  return true;
}

std::string stack_instruction(const StackWay& stack, bool to_a_printer) {
  if (!stack.known)
    return to_a_printer ? "***** flipwise --calibrate finds out which way the stack goes back in\n"
                        : "";
  return std::string("***** put the stack back printed side ") +
         (stack.printed_side_up ? "up" : "down") + ", top edge " +
         (stack.top_edge_first ? "first" : "last") + " (as in the test)" +
         (stack.turned ? ", then turn it end for end" : "") + "\n";
}

int first_pass_limit(const Settings& settings, bool unformatted) {
  if (!unformatted) return settings.form_length;
  return settings.page_length - int{settings.info_on_top} - int{settings.info_on_bottom};
}

bool run_passes(Passes& p, bool unformatted) {
  // As the job's title: a control character would make the scheduler
  // call it "Untitled".
  const std::string name = controls_shown(p.input_name);
  const SidePlan plan = plan_sides(p.settings);
  Backs backs;
  p.delivered_at_start = p.writer.destination.delivered();
  p.writer.destination.set_part(name + (plan.fronts ? " (fronts)" : " (backs)"), !plan.fronts);
  if (!print_fronts(p, unformatted, plan, backs)) return false;
  // Each further copy's fronts come after the first's; the backs are held
  // once.
  backs.holding = false;
  for (int copy = 1; plan.fronts && copy < p.settings.copies; ++copy)
    if (!print_fronts(p, unformatted, plan, backs)) return false;
  if (backs.fronts == 0 && backs.count == 0) return nothing_to_print(p);
  ++p.writer.position.pass;
  if (!flip(p, plan, backs)) return false;
  if (!plan.backs) return end_output(p);
  p.writer.destination.set_part(name + " (backs)", true);
  if (!print_backs(p, plan, backs)) return false;
  const int sheets = backs.count * p.settings.copies + blank_backs(backs, plan, p.settings.copies);
  if (!hand_over(p, plan, "backs", sheets, true)) return false;
  return end_output(p);
}

}  // namespace flipwise
