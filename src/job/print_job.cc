#include "job/print_job.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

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
  explicit SignalLineReset(JobStreams& streams) : io(streams) {}
  SignalLineReset(const SignalLineReset&) = delete;
  SignalLineReset& operator=(const SignalLineReset&) = delete;
  JobStreams& io;
  ~SignalLineReset() {
    if (io.tell_on_signal) io.tell_on_signal("");
  }
};

}  // namespace

std::unique_ptr<PreparedJob> prepare_job(JobStreams& io, const Settings& settings,
                                         std::string_view input_name, const InfoTemplate& info,
                                         const InfoTemplate& printed_info, JobResult& ended) {
  ended = JobResult::failed;
  auto job = std::make_unique<PreparedJob>(io, settings, input_name, printed_info);
  Reader& reader = job->reader;
  job->pages = analyse(reader, job->input, settings);
  if (input_failed(io.err, input_name, io.input)) return nullptr;
  if (io.name_in_report) io.err << "        FILE: " << input_name << '\n';
  print_report(io.err, settings, reader.stats, info, job->unformatted,
               io.about_the_text ? io.about_the_text(reader.stats) : std::string(), job->pages);
  // A job that cannot keep its backs stops before asking anything; with
  // the fronts alone there is nothing to keep.
  const SidePlan plan = plan_sides(settings);
  if (io.temporary_room) {
    bool fits = true;
    io.err << room_words(bytes_kept(settings, reader.stats, plan, io.printer != nullptr),
                         io.temporary_room(), fits);
    if (!fits) {
      io.err << "***** nothing of " << input_name << " was printed\n";
      return nullptr;
    }
  }
  if (plan.backs) job->holding = io.create_holding();
  if (plan.backs && !job->holding) {
    io.err << " ***** error opening/creating tmpfile\n***** " << job->holding.cause
           << "\n***** nothing of " << input_name << " was printed\n";
    return nullptr;
  }
  Dialogue dialogue{settings, io.keys, io.err};
  switch (ask_operator(dialogue, job->unformatted)) {
    case Answer::stop: ended = JobResult::declined; return nullptr;
    case Answer::no_keys:
      io.destination.abandon();
      say_keys_failed(io.keys, io.err);
      io.err << "***** nothing of " << input_name << " was printed\n";
      return nullptr;
    case Answer::go_on: break;
  }
  job->init_string = dialogue.init_string;
  return job;
}

PreparedJob::PreparedJob(JobStreams& streams, const Settings& job_settings,
                         std::string_view input_name, const InfoTemplate& printed_info)
    : io(streams),
      settings(job_settings),
      name(input_name),
      info(printed_info),
      input(streams.input) {}

namespace {

// The passes of a prepared job, its streams and stores in place; its
// `stack_name` too when it is one of several.
std::unique_ptr<Passes> passes_of(PreparedJob& job, bool reprints) {
  JobStreams& io = job.io;
  const SidePlan plan = plan_sides(job.settings);
  job.writer = std::make_unique<Writer>(
      Writer{job.settings, job.info, io.destination, job.holding.value.get()});
  if (job.holding) job.held.emplace(*job.holding.value);
  // Someone at the terminal may see a sheet jam and ask for it again: the
  // fronts are kept, as printed, for that.
  if (reprints && io.printer && plan.fronts && plan.backs && !job.settings.skip_dialogue &&
      io.keys.at_a_terminal() && (job.kept = io.create_holding()))
    job.kept_source.emplace(*job.kept.value);
  auto passes = std::make_unique<Passes>(Passes{
      job.settings, job.name, job.reader, job.input, *job.writer, job.held ? &*job.held : nullptr,
      io.keys, io.err, io.wait_for_flip, io.tell_on_signal});
  Passes& p = *passes;
  p.init_string = job.init_string;
  p.kept_fronts = job.kept.value.get();
  p.kept_source = job.kept_source ? &*job.kept_source : nullptr;
  p.create_store = io.create_holding;
  p.finish_command = io.finish_command;
  p.printer = io.printer;
  p.signals = io.signals;
  p.terminal_columns = io.terminal_columns;
  p.columns_now = io.columns_now;
  p.cursor_control = io.cursor_control;
  p.at_the_flip = io.at_the_flip;
  p.unformatted = job.unformatted;
  return passes;
}

}  // namespace

JobResult print_prepared(const std::vector<PreparedJob*>& jobs, std::string_view stack_name) {
  std::vector<std::unique_ptr<Passes>> owned;
  std::vector<Passes*> files;
  for (PreparedJob* job : jobs) {
    JobStreams& io = job->io;
    const std::string name(job->name);
    // The question of sheets to print again is the stack's: its first file's.
    owned.push_back(passes_of(*job, files.empty()));
    if (input_changed(io.err, name, io.input, "changed since it was analysed: not printed")) {
      io.destination.abandon();
      if (!io.input.look_failure().empty())
        io.err << "***** nothing of " << stack_name << " was printed\n";
      return JobResult::failed;
    }
    files.push_back(owned.back().get());
  }
  Passes& lead = *files.front();
  JobStreams& io = jobs.front()->io;
  // One job's line is its own, set as it began; a stack's is the stack's.
  std::optional<SignalLineReset> reset;
  if (jobs.size() > 1) {
    reset.emplace(io);
    lead.stack_name = stack_name;
    if (io.tell_on_signal)
      io.tell_on_signal("***** nothing of " + std::string(stack_name) + " was printed\n");
  }
  if (run_stack(files)) {
    if (io.after_printing) io.err << io.after_printing();
    return JobResult::printed;
  }
  if (!lead.ended_by_signal) say_what_was_printed(lead, plan_sides(lead.settings));
  return JobResult::failed;
}

JobResult print_job(JobStreams& io, const Settings& settings, std::string_view input_name,
                    const InfoTemplate& info, const InfoTemplate& printed_info) {
  const SignalLineReset reset{io};
  if (io.tell_on_signal)
    io.tell_on_signal("***** nothing of " + std::string(input_name) + " was printed\n");
  JobResult ended = JobResult::failed;
  std::unique_ptr<PreparedJob> job =
      prepare_job(io, settings, input_name, info, printed_info, ended);
  if (!job) return ended;
  return print_prepared({job.get()}, input_name);
}

}  // namespace flipwise
