// The commands that print the rest of a stack cut short, as a user types
// them: the options as given but the range, copies and sides of the rest.
#include "job/rest_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flipwise {
namespace {

struct CommandCase {
  const char* name;
  RestRun run;
  std::vector<TypedFile> files;
  bool reverse = false, turned = false, copies = false;
  std::string command;
};

class RestCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RestCommand, IsTheOptionsAsGivenWithTheRestsOwn) {
  const CommandCase& c = GetParam();
  EXPECT_EQ(c.command, rest_command(c.run, c.files, c.reverse, c.turned, c.copies));
}

const std::vector<std::string> report_options = {"k150", "a3-900", "n2", "iMy report", "er"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RestCommand,
    ::testing::Values(
        CommandCase{"RangeCopiesAndSidesAreTheRests",
                    {true, true, {{0, 301, 900, 1}}},
                    {{"report.txt", report_options}},
                    true,
                    false,
                    true,
                    "flipwise -k150 '-iMy report' -er -a301-900 -n1 report.txt"},
        CommandCase{"BacksInHand",
                    {false, true, {{0, 301, 600, 1}}},
                    {{"my notes.txt", {"k150", "c"}}},
                    false,
                    false,
                    false,
                    "flipwise -k150 -c -eb -a301-600 'my notes.txt'"},
        CommandCase{"BacksInHandReversedAndTurned",
                    {false, true, {{0, 1, 4, 1}}},
                    {{"a.txt", {"mpdf"}}},
                    true,
                    true,
                    false,
                    "flipwise -mpdf -ebru -a1-4 a.txt"},
        CommandCase{"FileThatLooksLikeAnOption",
                    {true, true, {{0, 1, std::nullopt, 1}}},
                    {{"-notes.txt", {}}},
                    false,
                    false,
                    false,
                    "flipwise -- -notes.txt"},
        // Each file of a stack with its range and copies said again, and the
        // options given between the files where they were.
        CommandCase{"StackOfFiles",
                    {true, true, {{0, 5, std::nullopt, 1}, {1, 1, std::nullopt, 2}, {2, 3, 8, 1}}},
                    {{"m1", {"k2", "-one-flip"}},
                     {"m2", {"k2", "-one-flip", "n2", "l8"}},
                     {"-m3", {"k2", "-one-flip", "n2", "l8", "a3-8", "n1"}}},
                    false,
                    false,
                    true,
                    "flipwise -k2 --one-flip -a5- -n1 m1 -l8 -a -n2 m2 -a3-8 -n1 ./-m3"},
        CommandCase{"StandardInputCannotBeReadAgain",
                    {true, true, {{0, 3, std::nullopt, 1}}},
                    {{"-", {}}},
                    false,
                    false,
                    false,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
