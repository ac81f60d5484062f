// The command lines that print the rest of a stack cut short, written as
// the user typed the first: the same options, with the range, copies and
// sides of the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job/stops.h"

namespace flipwise {

// A file of the stack as the command line named it: the argument, and the
// options given before it (without their '-': "k150", "a3-900").
struct TypedFile {
  std::string argument;
  std::vector<std::string> options;
};

// The command that prints `run` of a stack of `files`, the backs last
// sheet first when `reverse` and turned when `turned`, as the first run
// did: "flipwise -k150 -a301- manual.txt"; the copies said for each file
// when the job printed `copies`. Empty when a file of it cannot be named
// again (standard input, read once).
std::string rest_command(const RestRun& run, const std::vector<TypedFile>& files, bool reverse,
                         bool turned, bool copies);

// `word` as a shell reads it back: in single quotes when it holds anything
// but letters, digits and -_./=,:+%@.
std::string shell_word(std::string_view word);

}  // namespace flipwise
