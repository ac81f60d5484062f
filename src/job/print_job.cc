#include "job/print_job.h"

#include <cstddef>
#include <optional>

#include "job/passes.h"
#include "job/report.h"
#include "job/sides.h"
#include "page/reader.h"

namespace flipwise {
namespace {

// The analysis pass: the file as the operator formatted it. Gives the
// pages that print (not a last one left empty).
int analyse(Reader& reader, LineSource& input, const Settings& settings) {
  reader.keep_lines = false;
  int pages = 1;
  while (read_page(reader, input, settings, settings.form_length)) ++pages;
  reader.keep_lines = true;
  return reader.state.last_lines == 0 ? pages - 1 : pages;
}

// Says nothing more if a signal ends the program once the job is over.
struct SignalLineReset {
  JobStreams& io;
  ~SignalLineReset() {
    if (io.tell_on_signal) io.tell_on_signal("");
  }
};

}  // namespace

JobResult print_job(JobStreams& io, const Settings& settings, std::string_view input_name,
                    const InfoTemplate& info, const InfoTemplate& printed_info) {
  const SignalLineReset reset{io};
  if (io.tell_on_signal)
    io.tell_on_signal("***** nothing of " + std::string(input_name) + " was printed\n");
  Reader reader;
  LineSource input(io.input);
  const int pages = analyse(reader, input, settings);
  if (input_failed(io.err, input_name, io.input)) return JobResult::failed;
  bool unformatted = false;
  if (io.name_in_report) io.err << "        FILE: " << input_name << '\n';
  print_report(io.err, settings, reader.stats, info, unformatted,
               io.about_the_text ? io.about_the_text(reader.stats) : std::string(), pages);
  // A job that cannot keep its backs stops before asking anything; with
  // the fronts alone there is nothing to keep.
  const SidePlan plan = plan_sides(settings);
  if (io.temporary_room) {
    bool fits = true;
    io.err << room_words(bytes_kept(settings, reader.stats, plan, io.printer != nullptr),
                         io.temporary_room(), fits);
    if (!fits) {
      io.err << "***** nothing of " << input_name << " was printed\n";
      return JobResult::failed;
    }
  }
  Opened<HoldingStore> holding;
  if (plan.backs) holding = io.create_holding();
  if (plan.backs && !holding) {
    io.err << " ***** error opening/creating tmpfile\n***** " << holding.cause
           << "\n***** nothing of " << input_name << " was printed\n";
    return JobResult::failed;
  }
  Dialogue dialogue{settings, io.keys, io.err};
  switch (ask_operator(dialogue, unformatted)) {
    case Answer::stop: return JobResult::declined;
    case Answer::no_keys:
      io.destination.abandon();
      say_keys_failed(io.keys, io.err);
      io.err << "***** nothing of " << input_name << " was printed\n";
      return JobResult::failed;
    case Answer::go_on: break;
  }
  Writer writer{settings, printed_info, io.destination, holding.value.get()};
  std::optional<LineSource> held;
  if (holding) held.emplace(*holding.value);
  // Someone at the terminal may see a sheet jam and ask for it again: the
  // fronts are kept, as printed, for that.
  Opened<HoldingStore> kept;
  std::optional<LineSource> kept_source;
  if (io.printer && plan.fronts && plan.backs && !settings.skip_dialogue &&
      io.keys.at_a_terminal() && (kept = io.create_holding()))
    kept_source.emplace(*kept.value);
  Passes passes{
      settings, input_name,       reader,           input, writer, held ? &*held : nullptr, io.keys,
      io.err,   io.wait_for_flip, io.tell_on_signal};
  passes.init_string = dialogue.init_string;
  passes.kept_fronts = kept.value.get();
  passes.kept_source = kept_source ? &*kept_source : nullptr;
  passes.finish_command = io.finish_command;
  passes.printer = io.printer;
  passes.signals = io.signals;
  passes.terminal_columns = io.terminal_columns;
  passes.columns_now = io.columns_now;
  passes.cursor_control = io.cursor_control;
  passes.at_the_flip = io.at_the_flip;
  if (input_changed(io.err, input_name, io.input, "changed since it was analysed: not printed")) {
    io.destination.abandon();
    if (!io.input.look_failure().empty())
      io.err << "***** nothing of " << input_name << " was printed\n";
    return JobResult::failed;
  }
  if (run_passes(passes, unformatted)) {
    if (io.after_printing) io.err << io.after_printing();
    return JobResult::printed;
  }
  if (!passes.ended_by_signal) say_what_was_printed(passes, plan);
  return JobResult::failed;
}

}  // namespace flipwise
