#include "cli/entry.h"

#include "cli/options.h"

namespace flipwise {

ExitStatus run_arguments(std::span<const std::string_view> arguments, Settings& settings,
                         std::ostream& err, const JobRunner& run_job) {
  ExitStatus status = ExitStatus::ok;
  for (std::string_view argument : arguments) {
    if (!argument.empty() && (argument.front() == '-' || argument.front() == '/')) {
      parse_option(settings, argument.substr(1), err);
      continue;
    }
    switch (run_job(argument)) {
      case JobResult::printed: break;
      case JobResult::failed: status = ExitStatus::failure; break;
      case JobResult::declined: return ExitStatus::declined;
    }
  }
  return status;
}

}  // namespace flipwise
