// The job loop over the command-line arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "job/job_result.h"
#include "page/settings.h"

namespace flipwise {

using JobRunner = std::function<JobResult(std::string_view input_name)>;

// What the job loop works with.
struct CommandLine {
  std::ostream& out;  // --help and --version
  std::ostream& err;  // every other message
  JobRunner run_job;
  // True when `path` names a file or folder that exists.
  std::function<bool(std::string_view path)> exists;
  // Told each option as it is applied, without its prefix (may be empty).
  std::function<void(std::string_view option)> noted = {};
  // Runs the calibration for a queue ("" for the default destination).
  std::function<JobResult(std::string_view queue)> calibrate = {};
};

// True when `argument` names a file to print rather than an option: it is
// "-" (standard input), or it starts with neither '-' nor '/', or it starts with '/' and names a
// file or folder that exists, or holds another '/' and is no -s or -i option (so that /srv/x.txt
// and /data/gone.txt are printed or reported missing, while /c, /t4 and /sfout/x.prn stay options).
bool names_a_file(std::string_view argument, const CommandLine& line);

// The arguments that name files to print, in order: those names_a_file()
// says are, and every one after "--", which ends the options.
std::vector<std::string_view> file_arguments(std::span<const std::string_view> arguments,
                                             const CommandLine& line);

// Walks the arguments (the program's own path left out) from left to right:
// an option is applied, a file is printed by `run_job`; after "--" every
// argument is a file. A declined job ends
// the loop at once; so do --help (the help text on `out`) and --version.
// Returns the status the program exits with: failure if any job failed,
// otherwise ok.
ExitStatus run_arguments(std::span<const std::string_view> arguments, Settings& settings,
                         const CommandLine& line);

// The program's name and version, as --version shows them.
void print_version(std::ostream& out);

}  // namespace flipwise
