// Waiting for the printer at a real terminal: the flip comes once the
// fronts are out, with a status line meanwhile and the printer's trouble
// told, against a private CUPS scheduler.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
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

// A key typed ahead, before the wait began (a second Enter for the
// initialisation string), does not end the wait for the fronts.
TEST_F(WaitAtTerminal, KeyTypedBeforeTheWaitDoesNotEndIt) {
  const std::string queue = add_queue(slow(0.5));
  start_printing({"-n1", "three.txt"});
  ASSERT_TRUE(wait_for(testing::format_prompt)) << seen;
  type("y");
  ASSERT_TRUE(wait_for(testing::init_prompt)) << seen;
  type("\r\r");
  const std::string again = "the sheets to print again (e.g. ";
  ASSERT_TRUE(wait_for(again)) << seen;
  EXPECT_EQ(std::string::npos, seen.find("stopped waiting for job")) << seen;
  EXPECT_LT(seen.find(", the fronts of three.txt, is printed"), seen.find(again)) << seen;
  type("\r");
  ASSERT_TRUE(wait_for(flip_prompt)) << seen;
  type("k");
  ASSERT_TRUE(wait_for(again, seen.find(flip_prompt))) << seen;
  type("\r");
  EXPECT_EQ(0, finish()) << seen;
}

// A closed terminal window is no key: wherever the run is (a question, the
// wait for the fronts, the flip), it ends as SIGHUP ends it, and no backs
// are sent. The program runs under a shell that survives the hang-up, so
// that it sees the hang-up on its keyboard and gets no SIGHUP itself.
TEST_F(WaitAtTerminal, ClosedTerminalEndsTheRunWithNoBacks) {
  const std::string queue = add_queue(slow(1));
  leader_survives_hang_up = true;
  const std::string again = "the sheets to print again (e.g. ";
  for (const std::string& at : {std::string("(Y)es ?"), status_hint, again, flip_prompt}) {
    seen.clear();
    const std::size_t jobs_before = scheduler().captured(queue).size();
    start({"-n1", "three.txt"}, true, "", scheduler().env());
    ASSERT_TRUE(wait_for("(Y)es ?")) << seen;
    if (at != "(Y)es ?") {
      type("y");
      ASSERT_TRUE(wait_for("(N/string<-asis)?")) << seen;
      type("\r");
      if (at == flip_prompt) {
        ASSERT_TRUE(wait_for(again)) << seen;
        type("\r");
      }
      ASSERT_TRUE(wait_for(at)) << seen;
    }
    hang_up();
    EXPECT_EQ(128 + SIGHUP, finish()) << at << ": " << seen;
    // What was printed is all that is ever printed: at most the fronts.
    const bool fronts_out = at == flip_prompt || at == again;
    std::this_thread::sleep_for(std::chrono::seconds(fronts_out ? 1 : 3));
    const auto jobs = scheduler().captured(queue);
    EXPECT_LE(jobs.size(), jobs_before + (fronts_out ? 1 : 0)) << at;
    for (std::size_t j = jobs_before; j < jobs.size(); ++j)
      EXPECT_EQ("three.txt (fronts)", jobs[j].title) << at;
    EXPECT_EQ("", scheduler().command("lpstat -o " + queue)) << at;  // nothing left to print
  }
}

// A terminal whose window closed before the program started is no pipe:
// no question is taken as answered, no flip passes, nothing prints.
TEST_F(WaitAtTerminal, TerminalClosedBeforeTheStartEndsTheRunAtOnce) {
  const std::string queue = add_queue();
  leader_survives_hang_up = true;
  hung_up_before_start = true;
  start({"three.txt"}, true, "", scheduler().env());
  EXPECT_EQ(128 + SIGHUP, finish());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(scheduler().captured(queue).empty());
  EXPECT_EQ("", scheduler().command("lpstat -o " + queue));
}

struct AgainCase {
  const char* name;
  std::string after_fronts;  // the answers, each ended by Enter
  std::string after_backs;
  std::vector<std::pair<std::string, std::vector<int>>> jobs;  // titles, and the pages in each
};

void PrintTo(const AgainCase& c, std::ostream* os) { *os << c.name; }

class PrintAgain : public WaitAtTerminal, public ::testing::WithParamInterface<AgainCase> {};

// Once a side's job is printed, the operator at the terminal says whether
// every sheet came out right, or which to print again: after the fronts,
// their fronts alone; after the backs, both sides, with a flip for just
// them. The extra jobs hold exactly the sheets named, as first printed.
TEST_P(PrintAgain, PrintsTheSheetsNamedAgain) {
  const AgainCase& c = GetParam();
  const std::string queue = add_queue();
  std::string text;
  for (int page = 1; page <= 6; ++page)
    text += (page > 1 ? "\f" : "") + std::string("page ") + std::to_string(page) + "\n";
  dir.write("six.txt", text);
  start_printing({"six.txt"});
  const std::string again = "the sheets to print again (e.g. ";
  ASSERT_TRUE(wait_for("(Y)es ?")) << seen;
  type("y");
  ASSERT_TRUE(wait_for("(N/string<-asis)?")) << seen;
  type("\r");
  std::size_t from = 0;
  const auto answer = [&](const std::string& answers) {
    std::stringstream each(answers);
    for (std::string reply; std::getline(each, reply, '\r');) {
      ASSERT_TRUE(wait_for(again, from)) << seen;
      from = seen.find(again, from) + again.size();
      type(reply + "\r");
    }
  };
  answer(c.after_fronts);
  ASSERT_TRUE(wait_for(flip_prompt, from)) << seen;
  from = seen.find(flip_prompt, from) + flip_prompt.size();
  type("k");
  answer(c.after_backs);
  if (c.after_backs.find_first_of("0123456789") != std::string::npos) {
    // The flip for the sheets named; their backs are not asked about again.
    ASSERT_TRUE(wait_for(
        "***** sheets 2-3: switch printer & paper for other side - THEN press a key", from))
        << seen;
    type("k");
  }
  EXPECT_EQ(0, finish()) << seen;
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(c.jobs.size(), jobs.size()) << seen;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    EXPECT_EQ(c.jobs[j].first, jobs[j].title);
    std::string expected;
    for (int page : c.jobs[j].second)
      expected += testing::printed(page % 2 ? 5 : 3, "page " + std::to_string(page)) +
                  testing::sheet_end(page % 2 ? 5 : 3);
    EXPECT_TRUE(testing::same_bytes(expected, jobs[j].bytes)) << c.jobs[j].first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jams, PrintAgain,
    ::testing::Values(AgainCase{"AllRight",
                                "\r",
                                "\r",
                                {{"six.txt (fronts)", {1, 3, 5}}, {"six.txt (backs)", {2, 4, 6}}}},
                      AgainCase{"AFrontJammed",
                                "2\r",
                                "\r",
                                {{"six.txt (fronts)", {1, 3, 5}},
                                 {"six.txt (fronts, sheet 2 again)", {3}},
                                 {"six.txt (backs)", {2, 4, 6}}}},
                      AgainCase{"BacksJammed",
                                "\r",
                                "2-3\r",
                                {{"six.txt (fronts)", {1, 3, 5}},
                                 {"six.txt (backs)", {2, 4, 6}},
                                 {"six.txt (fronts, sheets 2-3 again)", {3, 5}},
                                 {"six.txt (backs, sheets 2-3 again)", {4, 6}}}},
                      // An answer that names no sheet of the batch is asked again.
                      AgainCase{"BadAnswersAreAskedAgain",
                                "9\rx\r3-1\r\r",
                                "\r",
                                {{"six.txt (fronts)", {1, 3, 5}}, {"six.txt (backs)", {2, 4, 6}}}}),
    [](const auto& info) { return std::string(info.param.name); });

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
