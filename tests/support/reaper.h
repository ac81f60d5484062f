// What a test starts outlives it when the test is killed (Ctrl-C, a
// timeout, SIGTERM to the runner): the daemons run in process groups of
// their own, and a killed process removes no folder. A reaper, a process
// of its own that no signal of the terminal reaches, ends them when the
// test's process ends however it ends: it kills every group still
// registered and removes every folder.
#pragma once

#include <sys/types.h>

#include <string>

namespace flipwise::testing {

// The process group `group` (a daemon started with setpgid(0, 0)) is
// killed if the test ends before forget_group(group).
void reap_group(pid_t group);
void forget_group(pid_t group);

// The folder `path` is removed if the test ends before forget_folder(path).
void reap_folder(const std::string& path);
void forget_folder(const std::string& path);

}  // namespace flipwise::testing
