/*
 * Carries one input file from opening to its result. The input is opened first, then the info line
 * is composed and the destination opened; after that the text is read twice through the same
 * reader and line source, once to count for the report and again, rewound, by the passes. The
 * operator can decline in between, before a holding file exists. The keyboard and standard output
 * belong to the run and are shared by its jobs.
 */
#include "job/job.h"

#include "job/info_line.h"
#include "job/passes.h"
#include "job/report.h"
#include "page/line_source.h"
#include "page/reader.h"
#include "platform/holding_file.h"
#include "platform/text_input.h"

namespace flipwise {
namespace {

// Where this job's pages go. `sink` points at `owned` or at the run's
// standard output.
struct JobOutput {
  Output owned;
  Sink* sink = nullptr;
  // Stays true for standard output and the spooler; a named output keeps it only when it is a
  // device.
  bool wait_for_flip = true;
};

bool open_destination(Run& run, const TextFile& input, JobOutput& out) {
  const Settings& s = run.settings;
  if (s.output_name.empty()) {
    if (s.destination == Destination::standard_output) {
      out.sink = &run.standard_output;
    } else {
      out.owned.sink = std::make_unique<SpoolerSink>();
      out.sink = out.owned.sink.get();
    }
    return true;
  }
  std::string why;
  bool same_as_input = false;
  out.owned = open_named_output(s.output_name, input.identity(), run.emptied_outputs, why, same_as_input);
  if (same_as_input) {
    run.err << "***** output file " << s.output_name << " is the input file: not printed\n";
    return false;
  }
  if (!out.owned.sink) {
    run.err << " ***** error opening output file-> " << s.output_name << '\n';
    return false;
  }
  out.sink = out.owned.sink.get();
  out.wait_for_flip = out.owned.is_device;
  return true;
}

// Opened at the first job that gets as far as the questions, then kept in the run for later jobs.
Keyboard& keyboard(Run& run) {
  if (!run.keyboard) run.keyboard = open_keyboard();
  return *run.keyboard;
}

// The pages are dropped; what counts is what read_page leaves in reader.stats.
void analyse(Reader& reader, LineSource& input, const Settings& settings) {
  while (read_page(reader, input, settings, settings.form_length)) {
  }
}

// The report, the dialogue and both passes, once input and output are open.
JobResult print_job(Run& run, std::string_view input_name, TextFile& file, Sink& destination,
                    bool wait_for_flip, const InfoTemplate& info) {
  const Settings& s = run.settings;
  Reader reader;
  LineSource input(file);
  analyse(reader, input, s);
  // analyse() gives no result, so a failed read is caught here, before a report on partial counts.
  if (file.failed()) {
    run.err << "***** error reading " << input_name << ": " << file.failure() << '\n';
    return JobResult::failed;
  }
  bool unformatted = false;
  print_report(run.err, s, reader.stats, info, unformatted);
  PagePosition position;
  Dialogue dialogue{s, keyboard(run), run.err, destination};
  if (ask_operator(dialogue, position, unformatted) == Answer::stop) return JobResult::declined;
  std::string why;
  std::unique_ptr<HoldingFile> holding = HoldingFile::create(why);
  if (!holding) {
    run.err << " ***** error opening/creating tmpfile\n";
    return JobResult::failed;
  }
  Writer writer{s, info, destination, *holding, run.err, position, {}};
  // Reads back the holding file that `writer` fills: backs go in during the first pass and come
  // out here.
  LineSource held(*holding);
  Passes passes{s, input_name, reader, input, writer, held, keyboard(run), run.err, wait_for_flip};
  bool printed = run_passes(passes, unformatted);
  // Everything reaches the printer or file at the end of the job.
  if (!destination.finish()) {
    // Failed passes have told their cause already, so this speaks only when they succeeded.
    if (printed) run.err << "***** " << destination.failure() << '\n';
    printed = false;
  }
  return printed ? JobResult::printed : JobResult::failed;
}

}  // namespace

JobResult run_job(Run& run, std::string_view input_name) {
  std::string name(input_name);
  std::string why;
  std::unique_ptr<TextFile> file = name.empty() ? nullptr : TextFile::open(name, why);
  if (!file) {
    run.err << " ***** error opening " << name << '\n';
    // Depends on the wording of the cause: without "twice" in it, only the general message
    // appears.
    if (why.find("twice") != std::string::npos) run.err << "***** " << name << ' ' << why << '\n';
    return JobResult::failed;
  }
  InfoTemplate info;
  compose_info_line(info, run.settings, input_name, run.run_time, run.err);
  JobOutput out;
  if (!open_destination(run, *file, out)) return JobResult::failed;
  return print_job(run, input_name, *file, *out.sink, out.wait_for_flip, info);
}

}  // namespace flipwise
