// Printing through the print spooler, with a stand-in lp on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>

#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::printed;
using testing::same_bytes;
using testing::sheet_end;
using testing::Spooler;

TEST_F(Spooler, FrontsAndBacksAreTwoRawJobs) {
  testing::Ran ran = flipwise({"-c", "three.txt"}, "k", env());
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ("-s -o raw -t three.txt (fronts)\n", dir.read("jobs/job1.args"));
  EXPECT_EQ("-s -o raw -t three.txt (backs)\n", dir.read("jobs/job2.args"));
  EXPECT_TRUE(same_bytes(printed(5, "one") + sheet_end(5) + printed(5, "three") + sheet_end(5),
                         dir.read("jobs/job1.bytes")));
  EXPECT_TRUE(same_bytes(printed(3, "two") + sheet_end(3), dir.read("jobs/job2.bytes")));
  EXPECT_FALSE(exists("jobs/job3.args"));
  // lp leads a process group of its own: terminal keys reach only flipwise.
  std::istringstream group(dir.read("jobs/job1.group"));
  std::string group_id, own_id;
  group >> group_id >> own_id;
  EXPECT_EQ(own_id, group_id);
}

class SpoolerInterrupted : public Spooler, public ::testing::WithParamInterface<int> {};

// Whatever signal ends the program while the fronts are being printed,
// nothing of them reaches lp: it is never started for a part cut short.
TEST_P(SpoolerInterrupted, DuringTheFrontsNothingIsSubmitted) {
  std::string big;
  for (int i = 0; i < 40000; ++i) big.append("line ").append(std::to_string(i)).append("\n");
  dir.write("big.txt", big);
  testing::Invocation how;
  how.arguments = {"-c", "big.txt"};
  how.directory = dir.path();
  how.env = env();
  // The program pauses at its first write to a file of its own, in the
  // middle of the fronts.
  how.env.insert(how.env.end(), {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "PAUSE_AT_FILE_WRITE=5",
                                 "ASAN_OPTIONS=verify_asan_link_order=0"});
  how.cue = "paused\n";
  how.signal_on_cue = GetParam();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(128 + GetParam(), ran.status) << ran.err;
  EXPECT_TRUE(ran.err.ends_with("***** nothing of big.txt was printed\n")) << ran.err;
  EXPECT_FALSE(exists("jobs/job1.args"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SpoolerInterrupted,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(Spooler, BacksRefusedAfterTheFlipSayTheFrontsWentOut) {
  testing::Ran ran = flipwise({"-c", "three.txt"}, "k", env("2"));
  EXPECT_EQ(2, ran.status);
  EXPECT_TRUE(
      ran.err.ends_with("***** the print spooler lp refused the job (exit status 1)\n"
                        "***** the fronts of three.txt were printed; the backs were not\n"))
      << ran.err;
  EXPECT_TRUE(exists("jobs/job1.bytes"));
  EXPECT_FALSE(exists("jobs/job2.bytes"));
}

TEST_F(Spooler, AQueueByName) {
  testing::Ran ran = flipwise({"-c", "-spLaser_2", "a.txt", "-sp", "b.txt"}, "kk", env());
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ("-d Laser_2 -s -o raw -t a.txt (fronts)\n", dir.read("jobs/job1.args"));
  // A bare -sp is the default destination again.
  EXPECT_EQ("-s -o raw -t b.txt (fronts)\n", dir.read("jobs/job2.args"));
}

TEST_F(Spooler, NothingPrintedStartsNoJob) {
  dir.write("empty.txt", "");
  testing::Ran ran = flipwise({"-c", "empty.txt", "-sp", "a.txt"}, "", env());
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), dir.read("jobs/job1.bytes")));
  EXPECT_EQ(-1, access(dir.file("jobs/job2.bytes").c_str(), F_OK));
}

TEST_F(Spooler, RefusedJobIsReportedAndFails) {
  testing::Ran ran = flipwise({"-c", "three.txt"}, "", env("any"));
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos,
            ran.err.find("lp: No default destination.\n"
                         "***** the print spooler lp refused the job (exit status 1)\n"));
  EXPECT_EQ(std::string::npos, ran.err.find("pages-OK"));
}

TEST_F(Spooler, SpoolerThatDiesBeforeReadingIsReported) {
  // Enough pages that the writes meet the closed pipe before the job ends.
  std::string big;
  for (int i = 0; i < 20000; ++i) big.append("line ").append(std::to_string(i)).append("\n");
  dir.write("big.txt", big);
  testing::Ran ran = flipwise({"-c", "big.txt"}, "", env("", true));
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos,
            ran.err.find("***** the print spooler lp refused the job (exit status 3)\n"))
      << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("pages-OK"));
}

TEST_F(Spooler, MissingSpoolerIsReportedAndFails) {
  testing::Ran ran = flipwise({"-c", "a.txt", "-ss", "b.txt"}, "", {"PATH=" + dir.file("nothing")});
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos,
            ran.err.find("***** cannot start the print spooler lp: No such file or directory\n"));
  EXPECT_TRUE(same_bytes(printed(5, "b") + sheet_end(5), ran.out));
}

TEST_F(Spooler, PrnIsThePrinter) {
  testing::Ran ran = flipwise({"-c", "-sfPRN", "a.txt"}, "", env());
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), dir.read("jobs/job1.bytes")));
  EXPECT_TRUE(ran.err.ends_with(
      "***** 1 pages-OK switch printer & paper for other side - THEN press a key\n"));
}

}  // namespace
}  // namespace flipwise
