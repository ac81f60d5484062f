// flipwise: prints a text file on both sides of the paper.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/entry.h"
#include "cli/run_time.h"
#include "cli/job_driver.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  // A closed pipe or a vanished spooler shows up as a write error, reported
  // by the job, rather than ending the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  flipwise::Run run(std::cerr, flipwise::format_run_time(flipwise::local_time_now()));
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  flipwise::ExitStatus status = flipwise::run_arguments(
      arguments, run.settings, std::cerr,
      [&run](std::string_view input_name) { return flipwise::run_job(run, input_name); });
  run.standard_output.flush();
  return static_cast<int>(status);
}
