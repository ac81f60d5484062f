// Waiting for the printer at a real terminal: the flip comes once the
// fronts are out, with a status line meanwhile and the printer's trouble
// told, against a private CUPS scheduler.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "program_fixture.h"
#include "terminal_session.h"

namespace flipwise {
namespace {

using testing::flip_prompt;
using testing::Printer;

const std::string status_hint = "a key stops the wait";

class WaitAtTerminal : public testing::WithScheduler<testing::Terminal> {
 protected:
  void SetUp() override {
    WithScheduler::SetUp();
    dir.write("three.txt", "one\n\ftwo\n\fthree\n");
  }
  void start_printing(const std::vector<std::string>& arguments) {
    start(arguments, false, "", scheduler().env());
  }
  static Printer slow(double seconds) {
    Printer printer;
    printer.seconds_a_sheet = seconds;
    return printer;
  }
  // The job the fronts became, as the run names it.
  static std::string job_named_in(const std::string& shown) {
    const std::string said = "the fronts of three.txt are job ";
    const std::size_t at = shown.find(said);
    if (at == std::string::npos) return {};
    const std::size_t from = at + said.size();
    return shown.substr(from, shown.find('\r', from) - from);
  }
  std::size_t jobs_in_lpstat(const std::string& queue) {
    const std::string list = scheduler().command("lpstat -W all -o " + queue);
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n'));
  }
};

TEST_F(WaitAtTerminal, FlipComesOnceTheSlowFrontsArePrinted) {
  const std::string queue = add_queue(slow(0.3));
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for(status_hint)) << seen;
  ASSERT_TRUE(wait_for(flip_prompt)) << seen;
  EXPECT_EQ(1u, scheduler().captured(queue).size());  // the fronts are out, and only they
  EXPECT_LT(seen.find(", the fronts of three.txt, is printed"), seen.find(flip_prompt));
  type("k");
  EXPECT_EQ(0, finish()) << seen;
  EXPECT_EQ(2u, scheduler().captured(queue).size());
}

// A closed terminal window is no key: wherever the run is (a question, the
// wait for the fronts, the flip), it ends as SIGHUP ends it, and no backs
// are sent. The program runs under a shell that survives the hang-up, so
// that it sees the hang-up on its keyboard and gets no SIGHUP itself.
TEST_F(WaitAtTerminal, ClosedTerminalEndsTheRunWithNoBacks) {
  const std::string queue = add_queue(slow(1));
  leader_survives_hang_up = true;
  for (const std::string& at : {std::string("(Y)es ?"), status_hint, flip_prompt}) {
    seen.clear();
    const std::size_t jobs_before = scheduler().captured(queue).size();
    start({"-n1", "three.txt"}, true, "", scheduler().env());
    ASSERT_TRUE(wait_for("(Y)es ?")) << seen;
    if (at != "(Y)es ?") {
      type("y");
      ASSERT_TRUE(wait_for("(N/string<-asis)?")) << seen;
      type("\r");
      ASSERT_TRUE(wait_for(at)) << seen;
    }
    hang_up();
    EXPECT_EQ(128 + SIGHUP, finish()) << at << ": " << seen;
    // What was printed is all that is ever printed: at most the fronts.
    std::this_thread::sleep_for(std::chrono::seconds(at == flip_prompt ? 1 : 3));
    const auto jobs = scheduler().captured(queue);
    EXPECT_LE(jobs.size(), jobs_before + (at == flip_prompt ? 1 : 0)) << at;
    for (std::size_t j = jobs_before; j < jobs.size(); ++j)
      EXPECT_EQ("three.txt (fronts)", jobs[j].title) << at;
    EXPECT_EQ("", scheduler().command("lpstat -o " + queue)) << at;  // nothing left to print
  }
}

// A key during the wait ends it, and is dropped: it is not taken for the
// key that turns the sheets.
TEST_F(WaitAtTerminal, AKeyEndsTheWaitAndAnswersNothing) {
  const std::string queue = add_queue(slow(3));
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for(status_hint)) << seen;
  type("x");
  ASSERT_TRUE(wait_for(flip_prompt)) << seen;
  EXPECT_NE(std::string::npos, seen.find("***** stopped waiting for job " + queue + "-"));
  EXPECT_TRUE(scheduler().captured(queue).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(still_running());
  type("\x03");  // Ctrl-C at the flip
  EXPECT_EQ(130, finish());
  EXPECT_NE(std::string::npos,
            seen.find("***** what of three.txt is printed is not known: lpstat -W all shows job " +
                      queue + "-"))
      << seen;
  scheduler().command("cancel -a " + queue);
}

TEST_F(WaitAtTerminal, OutOfPaperIsToldAndItsEndToo) {
  Printer printer;
  printer.runs_out_of_paper = true;
  const std::string queue = add_queue(printer);
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for("***** printer " + queue + ": out of paper\r\n")) << seen;
  ASSERT_TRUE(wait_for("***** printer " + queue + ": paper is in again\r\n")) << seen;
  ASSERT_TRUE(wait_for(flip_prompt)) << seen;
  type("k");
  EXPECT_EQ(0, finish()) << seen;
}

TEST_F(WaitAtTerminal, JobCancelledElsewhereEndsTheFileWithNoBacks) {
  const std::string queue = add_queue(slow(3));
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for(status_hint)) << seen;
  scheduler().command("cancel -a " + queue);
  EXPECT_EQ(2, finish()) << seen;
  EXPECT_NE(std::string::npos, seen.find(", the fronts of three.txt, was cancelled\r\n")) << seen;
  EXPECT_EQ(std::string::npos, seen.find(flip_prompt));
  EXPECT_EQ(1u, jobs_in_lpstat(queue));  // no backs were sent
}

TEST_F(WaitAtTerminal, DisabledQueueIsToldAndTheWaitGoesOn) {
  const std::string queue = add_queue();
  scheduler().command("cupsdisable " + queue);
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for("***** printer " + queue + ": the queue is stopped")) << seen;
  scheduler().command("cupsenable " + queue);
  ASSERT_TRUE(wait_for("***** printer " + queue + ": the queue is started again")) << seen;
  ASSERT_TRUE(wait_for(flip_prompt)) << seen;
  type("k");
  EXPECT_EQ(0, finish()) << seen;
}

TEST_F(WaitAtTerminal, CtrlCDuringTheWaitCancelsTheJob) {
  const std::string queue = add_queue(slow(3));
  start_printing({"-c", "three.txt"});
  ASSERT_TRUE(wait_for(status_hint)) << seen;
  type("\x03");
  EXPECT_EQ(130, finish()) << seen;
  const std::string job = job_named_in(seen);
  EXPECT_NE(std::string::npos, seen.find("***** cancelled job " + job + "\r\n")) << seen;
  EXPECT_TRUE(terminal_restored());
  EXPECT_NE(std::string::npos,
            scheduler().command("lpstat -W completed -o " + queue).find(job + " "));
  EXPECT_TRUE(scheduler().captured(queue).empty());
}

// With output of background programs stopped (stty tostop), no part of the
// run may hang: there is no child left to write to the terminal.
TEST_F(WaitAtTerminal, StoppedBackgroundOutputHangsNothing) {
  add_queue();
  stop_background_output = true;
  start_printing({"-c", "-spnope", "three.txt"});
  EXPECT_EQ(2, finish()) << seen;
  EXPECT_NE(std::string::npos, seen.find("***** there is no printer queue named nope")) << seen;
}

}  // namespace
}  // namespace flipwise
