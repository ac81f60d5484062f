// Reading the program's messages in tests.
#pragma once

#include <sstream>
#include <string>

namespace flipwise::testing {

// True when `messages` give the cause of a failure: a line beginning with
// five asterisks that a complete run (`complete_run`) does not write, other
// than the one that says what was printed.
inline bool has_failure_line(const std::string& messages, const std::string& complete_run) {
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    const bool starred = line.starts_with("*****") || line.starts_with(" *****");
    const bool summary =
        line.ends_with(" was printed") || line.find(" were printed") != std::string::npos;
    if (starred && !summary && complete_run.find(line + "\n") == std::string::npos) return true;
  }
  return false;
}

}  // namespace flipwise::testing
