#include "job/print_job.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "job/passes.h"
#include "job/plan_words.h"
#include "job/report.h"
#include "job/temporary_room.h"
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

// A booklet's signature goes through the tray whole, folded as one: one
// larger than the tray is refused, with both numbers.
bool signature_fits(const Settings& s, int pages, std::ostream& err) {
  if (!s.booklet || !s.print_fronts || !s.print_backs || s.batch_sheets <= 0) return true;
  const SheetPlan plan(plan_input_of(s, pages));
  const int signature = s.signature_sheets > 0
                            ? std::min<int>(s.signature_sheets, plan.sheets_of(0))
                            : plan.sheets_of(0);
  if (signature <= s.batch_sheets) return true;
  err << "***** a signature of " << signature << " sheets does not fit a tray of " << s.batch_sheets
      << " (-k" << s.batch_sheets << "): --booklet=" << s.batch_sheets
      << " folds the booklet in signatures that do\n";
  return false;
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
               io.about_the_text ? io.about_the_text(reader.stats, job->pages) : std::string(),
               job->pages);
  // A job that cannot keep its backs stops before asking anything; with
  // the fronts alone there is nothing to keep.
  if (io.temporary_room) {
    bool fits = true;
    io.err << room_words(bytes_kept(settings, reader.stats, io.printer != nullptr),
                         io.temporary_room(), fits);
    if (!fits) {
      io.err << "***** nothing of " << input_name << " was printed\n";
      return nullptr;
    }
  }
  // A booklet holds every page: its sides are put together from them.
  const bool holds = settings.print_backs || settings.booklet;
  if (!signature_fits(settings, job->pages, io.err)) {
    io.err << "***** nothing of " << input_name << " was printed\n";
    return nullptr;
  }
  if (holds) job->holding = io.create_holding();
  if (holds && !job->holding) {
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
      // The returns are dropped as the lines are found, where the text
      // hands them on: a second pass over each block saved.
      input(streams.input, streams.input.leave_returns()) {}

namespace {

// Counts the pages the printing pass makes of a file taken as
// unformatted, which the analysis paginated by the form length.
int pages_at(PreparedJob& job, int limit) {
  Reader& reader = job.reader;
  if (!job.input.rewind()) return job.pages;  // the printing pass says why
  start_pass(reader.state);
  reader.keep_lines = false;
  int pages = 1;
  while (read_page(reader, job.input, job.settings, limit)) ++pages;
  reader.keep_lines = true;
  return reader.state.last_lines == 0 ? pages - 1 : pages;
}

// Someone at the terminal may see a sheet jam and ask for it again: the
// fronts are kept, as printed, for that.
bool reprints_asked(const PreparedJob& lead) {
  const JobStreams& io = lead.io;
  const Settings& s = lead.settings;
  return io.printer && s.print_fronts && s.print_backs && !s.skip_dialogue &&
         io.keys.at_a_terminal();
}

// What the stack's passes print this file with.
FileContext context_of(PreparedJob& job, bool reprints, bool count_ahead) {
  JobStreams& io = job.io;
  if (job.holding) job.held.emplace(*job.holding.value);
  if (reprints && (job.kept = io.create_holding())) job.kept_source.emplace(*job.kept.value);
  FileContext file{job.settings, job.name, job.reader, job.input, job.info};
  file.limit = first_pass_limit(job.settings, job.unformatted);
  file.pages = job.pages;
  // Taken unformatted, it is paginated otherwise than the analysis did: its
  // pages are counted now when the plan needs them ahead, else as it prints.
  if (file.limit != job.settings.form_length) {
    file.pages_known = count_ahead;
    if (count_ahead) file.pages = pages_at(job, file.limit);
  }
  file.holding = job.holding.value.get();
  file.held = job.held ? &*job.held : nullptr;
  file.kept = job.kept.value.get();
  file.kept_source = job.kept_source ? &*job.kept_source : nullptr;
  file.create_store = io.create_holding;
  return file;
}

}  // namespace

JobResult print_prepared(const std::vector<PreparedJob*>& jobs, std::string_view stack_name) {
  std::vector<PreparedJob*> kept;
  for (PreparedJob* job : jobs) {
    if (!input_changed(job->io.err, job->name, job->io.input,
                       "changed since it was analysed: not printed"))
      kept.push_back(job);
    else if (jobs.size() == 1 && !job->io.input.look_failure().empty())
      job->io.err << "***** nothing of " << stack_name << " was printed\n";
  }
  if (kept.empty()) {
    jobs.front()->io.destination.abandon();
    return JobResult::failed;
  }
  PreparedJob& lead = *kept.front();
  JobStreams& io = lead.io;
  // One job's line is its own, set as it began; a stack's is the stack's.
  std::optional<SignalLineReset> reset;
  if (jobs.size() > 1) {
    reset.emplace(io);
    if (io.tell_on_signal)
      io.tell_on_signal("***** nothing of " + std::string(stack_name) + " was printed\n");
  }
  const Settings& s = lead.settings;
  // Only a job of one file, one copy and one flip can learn its pages as it prints.
  const bool count_ahead = kept.size() > 1 || s.copies > 1 || s.booklet ||
                           (s.print_fronts && s.print_backs && s.batch_sheets > 0);
  StackJob stack{io, {}, std::string(stack_name), lead.init_string};
  const bool reprints = reprints_asked(lead);
  for (PreparedJob* job : kept) {
    stack.files.push_back(context_of(*job, reprints, count_ahead));
    if (job->io.typed) stack.typed.push_back(*job->io.typed);
  }
  const bool left_out = kept.size() < jobs.size();
  const JobResult result = print_stack(stack);
  if (result == JobResult::printed && io.after_printing) io.err << io.after_printing();
  return left_out ? JobResult::failed : result;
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
