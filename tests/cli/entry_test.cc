#include "cli/entry.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_time.h"

namespace flipwise {
namespace {

struct LoopCase {
  std::vector<std::string_view> arguments;
  std::vector<std::string> jobs;  // each job: its name and the width it ran with
  ExitStatus status;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  for (auto a : c.arguments) *os << "'" << a << "' ";
}

// A stand-in job that records what it was given; names starting with
// "missing" fail and "decline" declines, like the real jobs would.
class JobLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(JobLoop, RunsJobsWithTheOptionsBeforeThem) {
  Settings settings;
  std::ostringstream err;
  std::vector<std::string> jobs;
  ExitStatus status =
      run_arguments(GetParam().arguments, settings, err, [&](std::string_view name) {
        jobs.push_back(std::string(name) + "@" + std::to_string(settings.page_width));
        if (name.starts_with("missing")) return JobResult::failed;
        return name.starts_with("decline") ? JobResult::declined : JobResult::printed;
      });
  EXPECT_EQ(GetParam().jobs, jobs);
  EXPECT_EQ(GetParam().status, status);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, JobLoop,
    ::testing::Values(
        LoopCase{{}, {}, ExitStatus::ok}, LoopCase{{"-w70"}, {}, ExitStatus::ok},
        LoopCase{{"-", "a"}, {"a@80"}, ExitStatus::ok},
        LoopCase{{"/w70", "a"}, {"a@70"}, ExitStatus::ok},
        LoopCase{{"a", "-w70"}, {"a@80"}, ExitStatus::ok},
        LoopCase{{"-w70", "a", "-w60", "b"}, {"a@70", "b@60"}, ExitStatus::ok},
        // A slash always starts an option: this is -d, not a file.
        LoopCase{{"/dir/x.txt"}, {}, ExitStatus::ok},
        // Values must be attached: 3 is a file name.
        LoopCase{{"-b", "3"}, {"3@80"}, ExitStatus::ok},
        LoopCase{{"a", "missing", "a"}, {"a@80", "missing@80", "a@80"}, ExitStatus::failure},
        LoopCase{{"missing", "decline", "b"}, {"missing@80", "decline@80"}, ExitStatus::declined},
        LoopCase{{""}, {"@80"}, ExitStatus::ok}));

TEST(RunTime, IsTwentyFourCharactersWithALeadingZeroDay) {
  std::tm local{};
  local.tm_wday = 2;
  local.tm_mon = 11;
  local.tm_mday = 1;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  local.tm_year = 2026 - 1900;
  EXPECT_EQ("Tue Dec 01 03:04:05 2026", format_run_time(local));
}

}  // namespace
}  // namespace flipwise
