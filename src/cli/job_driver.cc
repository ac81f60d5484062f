#include "cli/job_driver.h"

#include "job/info_line.h"
#include "job/print_job.h"
#include "platform/holding_file.h"
#include "platform/text_input.h"

namespace flipwise {
namespace {

// Where this job's pages go. `sink` points at `owned` or at the run's
// standard output.
struct JobOutput {
  Output owned;
  Sink* sink = nullptr;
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

Keyboard& keyboard(Run& run) {
  if (!run.keyboard) run.keyboard = open_keyboard();
  return *run.keyboard;
}

std::unique_ptr<HoldingStore> create_holding_file() {
  std::string why;
  return HoldingFile::create(why);
}

}  // namespace

JobResult run_job(Run& run, std::string_view input_name) {
  std::string name(input_name);
  std::string why;
  bool one_pass_only = false;
  std::unique_ptr<TextFile> file = name.empty() ? nullptr : TextFile::open(name, why, one_pass_only);
  if (!file) {
    run.err << " ***** error opening " << name << '\n';
    // The usual message would leave a reader of a pipe guessing.
    if (one_pass_only) run.err << "***** " << name << ' ' << why << '\n';
    return JobResult::failed;
  }
  InfoTemplate info;
  compose_info_line(info, run.settings, input_name, run.run_time, run.err);
  JobOutput out;
  if (!open_destination(run, *file, out)) return JobResult::failed;
  JobStreams streams{*file, *out.sink, out.wait_for_flip, keyboard(run), run.err, create_holding_file};
  return print_job(streams, run.settings, input_name, info);
}

}  // namespace flipwise
