// The job loop over the command-line arguments.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string_view>

#include "cli/exit_status.h"
#include "job/job_result.h"
#include "page/settings.h"

namespace flipwise {

using JobRunner = std::function<JobResult(std::string_view input_name)>;

// Walks the arguments (the program's own path left out) from left to right:
// one starting with '-' or '/' is applied as an option, any other is printed
// by `run_job`. A declined job ends the loop at once. Returns the status the
// program exits with: failure if any job failed, otherwise ok.
ExitStatus run_arguments(std::span<const std::string_view> arguments, Settings& settings,
                         std::ostream& err, const JobRunner& run_job);

}  // namespace flipwise
