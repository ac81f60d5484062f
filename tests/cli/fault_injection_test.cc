// The real program with its system calls failing one at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "messages.h"
#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::Printing;
using testing::Program;
using testing::same_bytes;

std::size_t entries(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// For each N, the N-th read, write, open, lseek or ftruncate of a job
// printing to the scheduler fails: status 0 comes only with both jobs
// printed whole, any other status with the cause; no part is printed that
// is not whole; no holding file is left.
TEST_F(Printing, EveryFailedCallIsReportedAndPrintsNoHalfPart) {
  const std::string queue = add_queue();
  std::string input;
  for (int i = 0; i < 30000; ++i)
    input.append("line ").append(std::to_string(i)).append(i % 50 ? "\n" : "\n\f");
  dir.write("big.txt", input);
  mkdir(dir.file("tmp").c_str(), 0700);
  std::vector<std::string> vars = {"TMPDIR=" + dir.file("tmp"),
                                   "ASAN_OPTIONS=verify_asan_link_order=0"};
  const testing::Ran whole = print({"-c", "big.txt"}, "k", vars);
  ASSERT_EQ(0, whole.status) << whole.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  const std::string fronts = scheduler().captured(queue)[0].bytes;
  const std::string backs = scheduler().captured(queue)[1].bytes;
  ASSERT_GT(fronts.size(), 2u * 65536);  // several blocks to each job
  vars.insert(vars.end(), {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "FAIL_NOTE=" + dir.file("failed")});
  int runs = 0;
  for (int n = 1; n < 1000; ++n) {
    const std::size_t before = scheduler().captured(queue).size();
    unlink(dir.file("failed").c_str());
    std::vector<std::string> with_fault = vars;
    with_fault.push_back("FAIL_CALL=" + std::to_string(n));
    testing::Ran ran = print({"-c", "big.txt"}, "k", with_fault);
    if (access(dir.file("failed").c_str(), F_OK) != 0) break;
    ++runs;
    const auto jobs = scheduler().captured(queue);
    if (ran.status == 0) {
      ASSERT_EQ(before + 2, jobs.size()) << "call " << n;
    } else {
      EXPECT_TRUE(testing::has_failure_line(ran.err, whole.err)) << "call " << n << ":\n"
                                                                 << ran.err;
    }
    // Whatever was printed is a whole side.
    for (std::size_t j = before; j < jobs.size(); ++j) {
      EXPECT_TRUE(same_bytes(j == before ? fronts : backs, jobs[j].bytes))
          << "call " << n << ", job " << j - before;
    }
    EXPECT_EQ(0u, entries(dir.file("tmp"))) << "call " << n;
  }
  EXPECT_GT(runs, 20);
}

// Each read of the keys from a pipe fails in turn: the job ends there with
// the cause and status 2, never sends an init string cut short, and never
// takes the failure for the key that turns the sheets.
TEST_F(Program, EveryFailedKeyReadEndsTheJob) {
  const std::string input = testing::numbered_lines(200);
  dir.write("big.txt", input);
  const std::string keys = "yINIT\nk";
  const testing::Ran whole = flipwise({"-ss", "big.txt"}, keys);
  ASSERT_EQ(0, whole.status) << whole.err;
  ASSERT_TRUE(whole.out.starts_with("INIT     line 0\r\n"));
  int runs = 0;
  for (int n = 1; n < 100; ++n) {
    unlink(dir.file("failed").c_str());
    testing::Ran ran = flipwise(
        {"-ss", "big.txt"}, keys,
        {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0", "FAIL_FD=0",
         "FAIL_CALL=" + std::to_string(n), "FAIL_NOTE=" + dir.file("failed")});
    if (access(dir.file("failed").c_str(), F_OK) != 0) break;
    ++runs;
    // EIO is what a terminal whose window closed reads: the run ends as
    // SIGHUP ends it, saying so.
    EXPECT_EQ(128 + SIGHUP, ran.status) << "read " << n;
    EXPECT_NE(std::string::npos,
              ran.err.find("***** the terminal hung up (the keys read Input/output error)\n"))
        << "read " << n << ":\n"
        << ran.err;
    // Nothing, or the fronts with the whole init string before them.
    EXPECT_TRUE(ran.out.empty() || (ran.out.size() < whole.out.size() &&
                                    whole.out.starts_with(ran.out) && ran.out.starts_with("INIT ")))
        << "read " << n;
  }
  EXPECT_EQ(7, runs);  // y, the four letters, Enter, the flip
}

// A long job's output is written behind past its first MiB. Each write
// to the file fails in turn: the job stops with the cause, says truly what
// is printed (the boundary of fronts and backs known from what the file
// holds), and the file has all the job wrote up to the failed block,
// nothing missing or out of order.
TEST_F(Program, EveryFailedWriteOfALongJobIsSaidTruly) {
  std::string input;
  for (int i = 0; input.size() < 6'000'000; ++i)
    input += "a line of a long file, number " + std::to_string(i) + "\n";
  dir.write("long.txt", input);
  ASSERT_EQ(0, flipwise({"-c", "-sfwhole.prn", "long.txt"}).status);
  ASSERT_EQ(0, flipwise({"-c", "-ef", "-sffronts.prn", "long.txt"}).status);
  const std::string whole = dir.read("whole.prn"), fronts = dir.read("fronts.prn");
  ASSERT_TRUE(whole.starts_with(fronts));
  int behind = 0;
  for (int n = 1; n < 100; ++n) {
    unlink(dir.file("failed").c_str());
    unlink(dir.file("out.prn").c_str());
    const testing::Ran ran = flipwise(
        {"-c", "-sfout.prn", "long.txt"}, "",
        {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
         "FAIL_FILE=out.prn", "FAIL_CALL=" + std::to_string(n), "FAIL_NOTE=" + dir.file("failed")});
    if (access(dir.file("failed").c_str(), F_OK) != 0) break;
    const std::string written = dir.read("out.prn");
    behind += written.size() > (1u << 20);
    EXPECT_EQ(2, ran.status) << "write " << n;
    const char* outcome = "nothing of long.txt was printed\n";
    if (!written.empty())
      outcome = written.size() < fronts.size()
                    ? "the fronts of long.txt were printed only in part; the backs were not\n"
                : written.size() == fronts.size()
                    ? "the fronts of long.txt were printed; the backs were not\n"
                    : "the fronts of long.txt were printed; the backs only in part\n";
    EXPECT_TRUE(ran.err.ends_with(
        std::string("***** error writing out.prn: Input/output error\n***** ") + outcome))
        << "write " << n << ":\n"
        << ran.err;
    EXPECT_GT(whole.size(), written.size()) << "write " << n;
    EXPECT_TRUE(whole.starts_with(written)) << "write " << n;
  }
  EXPECT_GT(behind, 5);
}

// Each look at the files (stat, fstat) fails in turn: a file that cannot
// be looked at is said to be so, never to have changed.
// Each fcntl of a run failing in turn (the input's, the output's, the
// keys'): the run prints whole or says the call's own error, and that
// nothing was printed.
TEST_F(Program, EveryFailedFcntlIsSaidAsItIs) {
  const testing::Ran whole = flipwise({"-c", "-sfout.prn", "three.txt"});
  ASSERT_EQ(0, whole.status) << whole.err;
  const std::string printed = dir.read("out.prn");
  int failed = 0;
  for (int n = 1; n < 100; ++n) {
    unlink(dir.file("failed").c_str());
    unlink(dir.file("out.prn").c_str());
    const testing::Ran ran =
        flipwise({"-c", "-sfout.prn", "three.txt"}, "",
                 {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                  "FAIL_FCNTL=" + std::to_string(n), "FAIL_NOTE=" + dir.file("failed")});
    if (access(dir.file("failed").c_str(), F_OK) != 0) break;
    if (ran.status == 0) {
      EXPECT_EQ(printed, dir.read("out.prn")) << "fcntl " << n;
      continue;
    }
    ++failed;
    EXPECT_EQ(2, ran.status) << "fcntl " << n;
    EXPECT_EQ(std::string::npos, ran.err.find("Invalid argument")) << "fcntl " << n << ":\n"
                                                                   << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("Input/output error")) << "fcntl " << n << ":\n"
                                                                     << ran.err;
    EXPECT_TRUE(ran.err.ends_with("***** nothing of three.txt was printed\n"))
        << "fcntl " << n << ":\n"
        << ran.err;
  }
  EXPECT_GT(failed, 0);
}

TEST_F(Program, EveryFailedLookIsSaidAsItIs) {
  const testing::Ran whole = flipwise({"-c", "-ss", "three.txt"});
  ASSERT_EQ(0, whole.status) << whole.err;
  int looks = 0;
  for (int n = 1; n < 100; ++n) {
    unlink(dir.file("failed").c_str());
    testing::Ran ran =
        flipwise({"-c", "-ss", "three.txt"}, "",
                 {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                  "FAIL_STAT=" + std::to_string(n), "FAIL_NOTE=" + dir.file("failed")});
    if (access(dir.file("failed").c_str(), F_OK) != 0) break;
    EXPECT_EQ(std::string::npos, ran.err.find("changed")) << "look " << n << ":\n" << ran.err;
    if (ran.status == 0) {
      EXPECT_TRUE(same_bytes(whole.out, ran.out)) << "look " << n;
      continue;
    }
    const bool looked = ran.err.ends_with(
                            "***** cannot look at three.txt: Input/output error\n"
                            "***** nothing of three.txt was printed\n") ||
                        ran.err.ends_with(
                            "***** cannot look at three.txt: Input/output error\n"
                            "***** the fronts of three.txt were printed only in "
                            "part; the backs were not\n");
    looks += looked;
    EXPECT_TRUE(looked ||
                ran.err.find("***** three.txt: Input/output error\n") != std::string::npos)
        << "look " << n << ":\n"
        << ran.err;
  }
  EXPECT_EQ(4, looks);  // the file and its name, before the passes and after the fronts
}

}  // namespace
}  // namespace flipwise
