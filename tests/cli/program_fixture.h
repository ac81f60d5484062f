// The fixtures of the whole-program tests: a scratch folder with small
// inputs, and a stand-in print spooler.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "program.h"

namespace flipwise::testing {

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("three.txt", "one\n\ftwo\n\fthree\n");
    dir.write("a.txt", "a\n");
    dir.write("b.txt", "b\n");
  }
  Ran flipwise(const std::vector<std::string>& arguments, const std::string& keys = "",
               const std::vector<std::string>& env = {}) {
    return run_flipwise(arguments, keys, dir.path(), env);
  }
  ScratchDir dir;
};

// The three-page file as printed with the default settings: fronts, backs.
inline const std::string three_pages = printed(5, "one") + sheet_end(5) + printed(5, "three") +
                                       sheet_end(5) + printed(3, "two") + sheet_end(3);

// A stand-in lp. Like the real one it submits its job only when its input
// ends: the bytes go to a hidden file, renamed to jobN.bytes at the end, so
// an lp ended before that leaves no job. It keeps its arguments and its
// process group and own id in jobN.args and jobN.group.
inline const char* const fake_lp =
    "#!/bin/sh\n"
    "if [ -n \"$LP_DIE\" ]; then echo 'lp: gone' >&2; exit 3; fi\n"
    "n=$(ls \"$LP_JOBS\" | grep -c 'args$')\n"
    "n=$((n + 1))\n"
    "echo \"$*\" > \"$LP_JOBS/job$n.args\"\n"
    "set -- $(cat /proc/$$/stat)\n"
    "echo \"$5 $1\" > \"$LP_JOBS/job$n.group\"\n"
    "[ -n \"$LP_SLOW\" ] && sleep \"$LP_SLOW\"\n"
    "cat > \"$LP_JOBS/.job$n\" || exit 1\n"
    "if [ -n \"$LP_REFUSE\" ] && [ \"$LP_REFUSE\" = any -o \"$LP_REFUSE\" = \"$n\" ]; then\n"
    "  echo 'lp: No default destination.' >&2; exit 1\n"
    "fi\n"
    "mv \"$LP_JOBS/.job$n\" \"$LP_JOBS/job$n.bytes\"\n";

class Spooler : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    mkdir(dir.file("bin").c_str(), 0755);
    mkdir(dir.file("jobs").c_str(), 0755);
    dir.write("bin/lp", fake_lp, 0755);
  }
  // `refuse`: the job lp refuses ("any", or its number).
  std::vector<std::string> env(std::string refuse = "", bool die = false, std::string slow = "") {
    std::vector<std::string> vars = {"PATH=" + dir.file("bin") + ":/usr/bin:/bin",
                                     "LP_JOBS=" + dir.file("jobs")};
    vars.push_back(refuse.empty() ? "LP_REFUSE" : "LP_REFUSE=" + refuse);
    vars.push_back(die ? "LP_DIE=1" : "LP_DIE");
    vars.push_back(slow.empty() ? "LP_SLOW" : "LP_SLOW=" + slow);
    return vars;
  }
  bool exists(const std::string& name) { return access(dir.file(name).c_str(), F_OK) == 0; }
};

}  // namespace flipwise::testing
