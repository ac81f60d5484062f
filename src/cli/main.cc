// flipwise: prints a text file on both sides of the paper.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/calibration.h"
#include "cli/entry.h"
#include "cli/job_driver.h"
#include "cli/run_time.h"
#include "cli/settings_file.h"
#include "platform/clock.h"
#include "platform/process.h"

// A reader that goes away at once (`flipwise ... | true`) must not end the
// program before main() ignores SIGPIPE: this runs as soon as the
// libraries are loaded, before any other constructor of the program's own.
[[gnu::constructor(101)]] static void ignore_broken_pipes_early() { ::signal(SIGPIPE, SIG_IGN); }

int main(int argc, char** argv) {
  flipwise::prepare_process();
  const std::time_t now = std::time(nullptr);
  flipwise::Run run(std::cerr, flipwise::format_run_time(flipwise::local_time_at(now)), now);
  run.outputs.standard_output_closed = flipwise::was_closed_at_start(STDOUT_FILENO);
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The settings files come first: a line that cannot be read stops the
  // run before anything is printed (--help and --version need none).
  const flipwise::SettingsFiles files = flipwise::read_settings(flipwise::settings_paths(
      std::getenv("FLIPWISE_CONFIG"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  const bool help = std::any_of(arguments.begin(), arguments.end(), [](std::string_view a) {
    return a == "--help" || a == "--version";
  });
  if (!files.error.empty() && !help) {
    std::cerr << "***** " << files.error << "\n***** nothing was printed\n";
    return static_cast<int>(flipwise::ExitStatus::failure);
  }
  flipwise::apply_settings_files(files, run);
  const flipwise::CommandLine line{
      std::cout,
      std::cerr,
      [&run](std::string_view input_name) { return flipwise::run_job(run, input_name); },
      [](std::string_view path) {
        struct stat info {};
        return ::stat(std::string(path).c_str(), &info) == 0;
      },
      [&run](std::string_view option) { run.options_given.emplace_back(option); },
      [&run](std::string_view queue) {
        return flipwise::calibrate(
            run, queue,
            flipwise::user_settings_path(std::getenv("FLIPWISE_CONFIG"),
                                         std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
      }};
  // With two files or more, each report says which one it is about.
  const std::vector<std::string_view> named = flipwise::file_arguments(arguments, line);
  run.name_each_file = named.size() >= 2;
  run.files_named = named.size();
  run.text_on_standard_input = std::find(named.begin(), named.end(), "-") != named.end();
  flipwise::ExitStatus status = flipwise::run_arguments(arguments, run.settings, line);
  run.outputs.standard_output.flush();
  return static_cast<int>(status);
}
