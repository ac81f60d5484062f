// Handing a part over to the destination, waiting for a printer to print
// it, and the flip.
#include <algorithm>

#include "job/report.h"
#include "job/stack.h"

namespace flipwise {
namespace {

// Once blocks of a file or standard output are out, a signal leaves the
// stack printed in part there; a printer's parts are told of as they go.
void note_output_in_part(Stack& stack) {
  const JobStreams& io = stack.io();
  if (stack.told_in_part || !io.tell_on_signal || stack.out.all_or_nothing() ||
      stack.out.delivered() == stack.delivered_at_start)
    return;
  stack.told_in_part = true;
  io.tell_on_signal("***** " + stack.job.name + " was printed only in part to " + stack.out.name() +
                    "\n");
}

// What to say if a signal ends the job now, for a destination that takes
// each part whole and so knows exactly what is on paper.
void tell_on_signal(Stack& stack, const std::string& line) {
  if (stack.io().tell_on_signal && stack.out.all_or_nothing()) stack.io().tell_on_signal(line);
}

// A signal came while a printer's job was waited for: the run's jobs not
// printed yet are cancelled, and the program ends as the signal asks.
void end_by_signal(Stack& stack) {
  const JobStreams& io = stack.io();
  const int signal_number = io.signals->held();
  const std::vector<std::string> cancelled = io.printer->cancel_unfinished();
  for (const std::string& job : cancelled) stack.err() << "***** cancelled job " << job << '\n';
  // A part cancelled is not printed only when the scheduler says it never
  // began to print it: one cancelled while printing has an unknown fate.
  for (WatchedPart& part : stack.parts)
    if (!part.completed &&
        std::find(cancelled.begin(), cancelled.end(), part.job.name) != cancelled.end()) {
      const JobLook after = io.printer->look(part.job);
      part.ended = after.failure.empty() && !after.ever_processed && !part.started;
    }
  say_what_was_printed(stack);
  if (io.tell_on_signal) io.tell_on_signal("");
  stack.ended_by_signal = true;
  io.signals->end_by(signal_number);
}

// Waits for the printer to print what was handed to it. The fronts' wait
// may be ended by a key, and the flip comes then; at the `last` wait that
// leaves the job's fate open, a failure.
bool wait_for_printer(Stack& stack, bool last) {
  const JobStreams& io = stack.io();
  Watch watch{*io.printer, io.keys, *io.signals, io.err, io.terminal_columns};
  watch.columns_now = io.columns_now;
  watch.cursor_control = io.cursor_control;
  watch.give_up_when_stuck =
      stack.job.files.front().settings.skip_dialogue || !io.keys.at_a_terminal();
  const WaitEnd end = wait_until_printed(watch, stack.parts);
  if (end == WaitEnd::signalled) {
    end_by_signal(stack);
    return false;
  }
  return end == WaitEnd::printed || (end == WaitEnd::given_up && !last);
}

}  // namespace

// Asked after every page: what is usually so is found first.
bool page_written(Stack& stack, const FileProgress* file) {
  if (!stack.told_in_part) note_output_in_part(stack);
  if (file) {
    for (const std::optional<PageStore>* store : {&file->backs, &file->fronts}) {
      if (!*store || !(*store)->failed()) continue;
      const std::string& line = file->writer->lost_line;
      if (!line.empty()) stack.err() << "*****ERROR writing tmp " << line << '\n';
      stack.err() << "***** " << (*store)->failure() << '\n';
      return false;
    }
  }
  if (!stack.out.failed()) return true;
  stack.err() << "***** " << stack.out.failure() << '\n';
  return false;
}

bool begin_output(Stack& stack) {
  if (stack.output_begun) return true;
  stack.output_begun = true;
  if (!stack.out.start()) return false;
  send_init_string(stack.out, stack.job.init_string, stack.err());
  return true;
}

bool hand_over(Stack& stack, const char* side, int sheets, bool last, const std::string& which) {
  const JobStreams& io = stack.io();
  Sink& out = stack.out;
  if (!io.printer) return out.finish() || page_written(stack);
  io.signals->hold();
  bool done = out.finish();
  if (!done) page_written(stack);
  stack.waited_to_the_end = false;
  if (const std::optional<HandedOver> job = io.printer->last_handed_over()) {
    const std::string what = std::string("the ") + side + " of " + stack.job.name + which;
    stack.parts.push_back({*job, what, sheets, side[0] == 'b'});
    stack.parts.back().again = !stack.again.empty();
    if (done) {
      stack.err() << "***** " << what << " are job " << job->name << '\n';
      done = wait_for_printer(stack, last);
      if (stack.ended_by_signal) return false;
      stack.waited_to_the_end = done && stack.parts.back().completed;
    }
  }
  // Past the wait a signal ends the program at once again, saying this.
  if (done)
    tell_on_signal(stack,
                   last ? "***** all of " + stack.job.name + " was printed\n" : stop_lines(stack));
  io.signals->release();
  return done;
}

bool turn_the_sheets(Stack& stack, const PlannedBatch& batch, const std::string& sheets) {
  const JobStreams& io = stack.io();
  int pages = 0;
  for (const FileProgress& file : stack.files) pages += file.counted;
  const std::string count = std::to_string(pages);
  const bool batched = !sheets.empty();
  if (!io.wait_for_flip) {
    stack.err() << "***** " << (batched ? sheets : count + " pages") << '\n';
    return true;
  }
  if (!batch.flip) return true;
  if (io.at_the_flip) return io.at_the_flip();
  const Settings& lead = stack.job.files.front().settings;
  // A booklet is read folded: a sheet taken out of its stack is out of order.
  const char* whole =
      stack.plan.booklet() ? "***** a booklet: the whole stack goes back in, as it came out\n" : "";
  ask(io.keys, io.err,
      "***** " + (batched ? sheets + ": switch" : count + " pages-OK switch") +
          " printer & paper for other side - THEN press a key\n" + whole +
          stack_instruction(lead.stack, io.printer != nullptr));
  const int key = io.keys.read_key(false);
  io.keys.answered();
  if (key == no_key) {
    say_keys_failed(io.keys, io.err);
    return false;
  }
  return true;
}

}  // namespace flipwise
