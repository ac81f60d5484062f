#include "cli/entry.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/job_driver.h"
#include "cli/run_time.h"

namespace flipwise {
namespace {

struct LoopCase {
  std::vector<std::string_view> arguments;
  std::vector<std::string> jobs;  // each job: its name and the width it ran with
  ExitStatus status;
  std::string out = "";  // on standard output: "help", "version" or nothing
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  for (auto a : c.arguments) *os << "'" << a << "' ";
}

std::string shown(void (*print)(std::ostream&)) {
  std::ostringstream text;
  print(text);
  return text.str();
}

// A stand-in job that records what it was given; names starting with
// "missing" fail and "decline" declines, like the real jobs would. Only
// paths under /srv exist.
class JobLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(JobLoop, RunsJobsWithTheOptionsBeforeThem) {
  Settings settings;
  std::ostringstream out, err;
  std::vector<std::string> jobs;
  const CommandLine line{
      out, err,
      [&](std::string_view name) {
        jobs.push_back(std::string(name) + "@" + std::to_string(settings.page_width));
        if (name.starts_with("missing")) return JobResult::failed;
        return name.starts_with("decline") ? JobResult::declined : JobResult::printed;
      },
      [](std::string_view path) { return path.starts_with("/srv/"); }};
  ExitStatus status = run_arguments(GetParam().arguments, settings, line);
  EXPECT_EQ(GetParam().jobs, jobs);
  EXPECT_EQ(GetParam().status, status);
  const std::string expected_out = GetParam().out == "help"      ? shown(print_long_help)
                                   : GetParam().out == "version" ? shown(print_version)
                                                                 : "";
  EXPECT_EQ(expected_out, out.str());
  if (!GetParam().out.empty()) {
    EXPECT_EQ("", err.str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, JobLoop,
    ::testing::Values(
        LoopCase{{}, {}, ExitStatus::ok}, LoopCase{{"-w70"}, {}, ExitStatus::ok},
        LoopCase{{"-", "a"}, {"-@80", "a@80"}, ExitStatus::ok},  // "-": standard input
        LoopCase{{"/w70", "a"}, {"a@70"}, ExitStatus::ok},
        LoopCase{{"a", "-w70"}, {"a@80"}, ExitStatus::ok},
        LoopCase{{"-w70", "a", "-w60", "b"}, {"a@70", "b@60"}, ExitStatus::ok},
        // A slash starts an option unless the path exists, or holds another
        // slash where no -s or -i text can: then it is a missing file.
        LoopCase{{"/dir/x.txt"}, {"/dir/x.txt@80"}, ExitStatus::ok},
        LoopCase{{"/gone/report.txt"}, {"/gone/report.txt@80"}, ExitStatus::ok},
        LoopCase{{"/sfout/x.prn", "/IT/x", "/d/"}, {"/d/@80"}, ExitStatus::ok},
        LoopCase{{"/dp", "/w70/"}, {"/w70/@80"}, ExitStatus::ok},
        LoopCase{{"/srv/docs/notes.txt"}, {"/srv/docs/notes.txt@80"}, ExitStatus::ok},
        LoopCase{{"/w70", "/srv/a", "/c", "/t4", "/dp"}, {"/srv/a@70"}, ExitStatus::ok},
        // Values must be attached: 3 is a file name.
        LoopCase{{"-b", "3"}, {"3@80"}, ExitStatus::ok},
        LoopCase{{"a", "missing", "a"}, {"a@80", "missing@80", "a@80"}, ExitStatus::failure},
        LoopCase{{"missing", "decline", "b"}, {"missing@80", "decline@80"}, ExitStatus::declined},
        LoopCase{{""}, {"@80"}, ExitStatus::ok},
        // --help and --version end the run, whatever follows.
        LoopCase{{"--help", "a"}, {}, ExitStatus::ok, "help"},
        LoopCase{{"a", "--version", "b", "--help"}, {"a@80"}, ExitStatus::ok, "version"},
        LoopCase{{"missing", "--help"}, {"missing@80"}, ExitStatus::failure, "help"},
        // "--" ends the options: what follows is a file, whatever it looks like.
        LoopCase{{"-w70", "--", "-notes.txt", "/c", "--help", "-"},
                 {"-notes.txt@70", "/c@70", "--help@70", "-@70"},
                 ExitStatus::ok},
        LoopCase{{"--", "--", "a"}, {"--@80", "a@80"}, ExitStatus::ok}));

TEST(Version, SaysTheCopyrightAndTheLicence) {
  std::ostringstream out;
  print_version(out);
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with("flipwise 1.")) << text;
  EXPECT_NE(std::string::npos, text.find("\nCopyright (C) 2026 The Flipwise developers\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nLicense MIT")) << text;
}

// --help writes the help lines, the first without -?'s trailing blank.
TEST(Help, LongFormHasNoTrailingBlank) {
  std::ostringstream spoken, long_form;
  print_help(spoken);
  print_long_help(long_form);
  const std::string a = spoken.str(), b = long_form.str();
  const std::size_t a_end = a.find('\n'), b_end = b.find('\n');
  EXPECT_TRUE(a.substr(0, a_end).ends_with(" ")) << a;
  EXPECT_EQ(a.substr(0, a_end - 1), b.substr(0, b_end));
  EXPECT_EQ(a.substr(a_end), b.substr(b_end));
}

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
