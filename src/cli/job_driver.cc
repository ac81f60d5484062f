#include "cli/job_driver.h"

#include "job/info_line.h"
#include "job/print_job.h"
#include "platform/holding_file.h"
#include "platform/process.h"
#include "platform/text_input.h"

namespace flipwise {
namespace {

Keyboard& keyboard(Run& run) {
  if (!run.keyboard) run.keyboard = open_keyboard();
  return *run.keyboard;
}

Opened<HoldingStore> create_holding_file() {
  Opened<HoldingFile> made = HoldingFile::create();
  return {std::move(made.value), std::move(made.cause)};
}

Opened<TextFile> open_input(const std::string& name) {
  if (name.empty()) return {nullptr, "an empty argument names no file"};
  Opened<TextFile> file = TextFile::open(name);
  if (!file) file.cause = name + ": " + file.cause;
  return file;
}

}  // namespace

JobResult run_job(Run& run, std::string_view input_name) {
  const std::string name(input_name);
  Opened<TextFile> input = open_input(name);
  if (!input) {
    run.err << " ***** error opening " << name << "\n***** " << input.cause << '\n';
    return JobResult::failed;
  }
  InfoTemplate info;
  compose_info_line(info, run.settings, input_name, run.run_time, run.err);
  Opened<Output> output = open_output(run.settings, input.value->identity(), run.outputs);
  if (!output) {
    if (!run.settings.output_name.empty())
      run.err << " ***** error opening output file-> " << run.settings.output_name << '\n';
    run.err << "***** " << output.cause << '\n';
    return JobResult::failed;
  }
  JobStreams streams{
      *input.value,        *output.value->sink, output.value->wait_for_flip, keyboard(run), run.err,
      create_holding_file, say_on_signal,       run.name_each_file};
  return print_job(streams, run.settings, input_name, info);
}

}  // namespace flipwise
