// flipwise: prints a text file on both sides of the paper.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/entry.h"
#include "cli/job_driver.h"
#include "cli/run_time.h"
#include "platform/clock.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  flipwise::prepare_process();
  flipwise::Run run(std::cerr, flipwise::format_run_time(flipwise::local_time_now()));
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  flipwise::ExitStatus status = flipwise::run_arguments(
      arguments, run.settings, std::cerr,
      [&run](std::string_view input_name) { return flipwise::run_job(run, input_name); });
  run.outputs.standard_output.flush();
  return static_cast<int>(status);
}
