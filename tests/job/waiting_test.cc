/*
 * Runs wait_until_printed against a scripted printer, keyboard, signals and clock, and compares
 * what it says, how it ends and what it cancels. Small helpers build the looks that the printer
 * answers with, one after another; a table of cases strings them into whole waits, and one
 * parameterised test plays each case. Two more tests cover what the table can't hold: a width that
 * changes during the wait with a dumb terminal, and the lengths of the pauses. The last test asks
 * for the words of single printer reasons without any wait. The fakes are shared with the watch,
 * so results are read from them once the wait returns.
 */
#include "job/waiting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "fakes.h"

namespace flipwise {
namespace {

using testing::FakePrinter;
using testing::same_bytes;

// With sheets at -1 no count is known, and the status says just "printing"; with 2 it says "sheet
// 2 of 5". The message ends up in parentheses behind the state.
JobLook seen(JobState state, int sheets = -1, std::string message = "",
             std::vector<std::string> reasons = {}) {
  JobLook look;
  look.state = state;
  look.sheets_done = sheets;
  look.message = std::move(message);
  // These are the printer's reasons, such as media-empty-error, which lead to trouble messages.
  // The job's own reasons are a separate field, set by completed() and held_by().
  look.reasons = std::move(reasons);
  return look;
}

// The queue is stopped but the job is not at fault: the wait says so and goes on, and a later look
// without the flag makes it say that the queue is started again.
JobLook stopped_printer(JobState state) {
  JobLook look = seen(state);
  look.printer_stopped = true;
  return look;
}

// Both flags are set, so the stopped queue is told first and the job is cancelled after it. With
// printer_stopped alone the same pending job would be waited for.
JobLook stopped_by_error() {
  JobLook look = seen(JobState::pending, -1, "the printer broke");
  look.stopped_by_error = true;
  look.printer_stopped = true;
  return look;
}

// A look that got no answer: only the failure text is filled in, and the wait quotes it. One such
// look does not end the wait; it asks again until the patience runs out.
JobLook failed_look() {
  JobLook look;
  look.failure = "Connection refused";
  return look;
}

// A completed job as the scheduler tells it: its reasons, its sheets, and
// whether the printer counts them.
JobLook completed(std::vector<std::string> job_reasons, int sheets = -1, bool counted = false,
                  std::string message = "") {
  JobLook look = seen(JobState::completed, sheets, std::move(message));
  look.job_reasons = std::move(job_reasons);
  // Decides what a count of 0 means. Where the printer counts sheets, a completed job with 0 of
  // them was not printed; where it does not, the same 0 is ignored and the job passes as printed.
  look.counts_sheets = counted;
  return look;
}

// The reason decides what happens to a held job: job-incoming gets it cancelled, while
// job-hold-until-specified, or no reason at all as in seen(JobState::held), leaves the wait
// running.
JobLook held_by(std::string reason) {
  JobLook look = seen(JobState::held);
  look.job_reasons = {std::move(reason)};
  return look;
}

struct WaitCase {
  // Becomes the test's name through the lambda at the end of the table, so it must be unique and
  // hold only letters and digits.
  const char* name;
  // The last look repeats when the wait asks more often than there are entries: one processing
  // look is enough for a wait that a key ends at the second pause.
  std::vector<JobLook> looks;  // at the one job, in turn
  // The status text is cut to one column less than this. The full line with "(printing slowly)"
  // takes 73 columns and fits in 120; at 70 the message is shortened to give 69, and at 30 the
  // text stops after 29.
  int terminal_columns;        // 0: not a terminal
  // Pauses count from 1. With 2, the status is written at the first look and again at the second,
  // and the key then ends the wait, so the expected text holds the status twice.
  int key_at_pause;            // 0: none
  int signal_at_pause;         // 0: none
  WaitEnd end;
  std::string said;
  // Compared in every case, so the empty default also checks that nothing was cancelled. A case
  // that sets one of the fields below must write {} here first, since the values go by position.
  std::vector<std::string> cancelled = {};
  // For a scheduler that stops answering at once, the pauses of 50, 100, 200, 400 and 500 ms put
  // the looks at 0, 50, 150, 350, 750 and 1250 ms. The first failure is at 50, so the look at 1250
  // is the first one past the patience of 1000 ms: six looks.
  std::size_t looks_taken = 0;  // when not 0, the looks the wait takes
  // With 1000, the first failed look alone uses up the patience, and the wait ends after two looks
  // instead of six.
  int failed_look_ms = 0;       // what a look the scheduler does not answer takes
};

// GoogleTest finds this by the argument's type and prints the name when a case fails; without it
// the message would show the struct as raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Wait : public ::testing::TestWithParam<WaitCase> {};

// Opens the text only where there is no terminal. At a terminal the status line takes its place.
const std::string waiting = "***** waiting for job q-1, the fronts of a.txt, to be printed\n";
const std::string printed = "***** job q-1, the fronts of a.txt, is printed\n";
// Returns to the first column and erases to the end of the line. It comes before each lasting
// message at a terminal, or the rest of a longer status would show behind the message.
const std::string clear = "\r\x1b[K";
// Holds the whole hint, so it fits only cases wide enough for it; the two cases that cut the line
// spell out their text. The erase at the end removes what a longer status left behind.
std::string status(const std::string& words) {
  return "\r  job q-1: " + words + "; a key stops the wait\x1b[K";
}

TEST_P(Wait, SaysWhatThePrinterDoes) {
  const WaitCase& c = GetParam();
  FakePrinter printer;
  // The outer list is by job and the inner one by look; there is one job here, which is why the
  // count of looks is read at index 0.
  printer.script = {c.looks};
  printer.patience = 1000;
  testing::FakeKeyboard keys("");
  keys.key_at_pause = c.key_at_pause;
  testing::FakeSignals signals(keys);
  signals.at_pause = c.signal_at_pause;
  signals.hold();
  std::ostringstream err;
  Watch watch{printer, keys, signals, err, c.terminal_columns};
  printer.failed_look_ms = c.failed_look_ms;
  // Time comes from the fakes, so a wait of over a second of patience runs without really
  // sleeping.
  watch.now_ms = testing::fake_clock(keys, printer);
  // The 5 is the number of sheets expected, the "of 5" in the status.
  std::vector<WatchedPart> parts = {{{1, "q-1"}, "the fronts of a.txt", 5}};
  EXPECT_EQ(c.end, wait_until_printed(watch, parts));
  EXPECT_TRUE(same_bytes(c.said, err.str()));
  // The part is marked completed exactly when the wait ends as printed; a job cancelled, aborted,
  // given up or lost from sight must leave it false.
  EXPECT_EQ(c.end == WaitEnd::printed, parts[0].completed);
  EXPECT_EQ(c.cancelled, printer.cancelled);
  if (c.looks_taken) {
    EXPECT_EQ(c.looks_taken, printer.looks[0]);
  }
}

// The status line follows the terminal's width as it changes, and on a
// terminal that cannot rewrite a line (TERM=dumb) it is a line of its own
// each time it changes.
TEST(WaitStatus, FollowsTheWidthAndADumbTerminal) {
  FakePrinter printer;
  printer.script = {{seen(JobState::pending), seen(JobState::pending), seen(JobState::processing),
                     seen(JobState::completed)}};
  testing::FakeKeyboard keys("");
  testing::FakeSignals signals(keys);
  std::ostringstream err;
  Watch watch{printer, keys, signals, err, 80};
  watch.now_ms = testing::fake_clock(keys, printer);
  int width = 80;
  // The lambda holds width by reference, so the test can tell afterwards how often it was asked.
  watch.columns_now = [&width] { return width--; };  // narrower at each look
  std::vector<WatchedPart> parts = {{{1, "q-1"}, "the fronts of a.txt", 5}};
  EXPECT_EQ(WaitEnd::printed, wait_until_printed(watch, parts));
  // Each call takes one off 80, so below 78 means at least three calls. A width read once at the
  // start would leave 79 and fail.
  EXPECT_LT(width, 78);
  std::ostringstream dumb_err;
  // Forgets the looks already taken, so that the second wait plays the same script from its first
  // entry.
  printer.looks.clear();
  Watch dumb{printer, keys, signals, dumb_err, 80};
  dumb.cursor_control = false;
  // The first wait set this to true; the part has to be unprinted again for the second.
  parts[0].completed = false;
  EXPECT_EQ(WaitEnd::printed, wait_until_printed(dumb, parts));
  // Two pending looks give one line, since the words did not change. There is no carriage return
  // or erase sequence, only line feeds.
  EXPECT_TRUE(
      same_bytes("  job q-1: waiting in the queue; a key stops the wait\n"
                 "  job q-1: printing; a key stops the wait\n" +
                     printed,
                 dumb_err.str()));
}

// The printer is asked soon after a job is handed over, then less and less
// often, down to every half second.
TEST(WaitPauses, GrowToHalfASecond) {
  FakePrinter printer;
  // Six pending looks and a completed one make seven looks with six pauses between them.
  printer.script = {std::vector<JobLook>(6, seen(JobState::pending))};
  printer.script[0].push_back(seen(JobState::completed));
  testing::FakeKeyboard keys("");
  testing::FakeSignals signals(keys);
  std::ostringstream err;
  Watch watch{printer, keys, signals, err, 0};
  watch.now_ms = testing::fake_clock(keys, printer);
  std::vector<WatchedPart> parts = {{{1, "q-1"}, "the fronts of a.txt", 5}};
  EXPECT_EQ(WaitEnd::printed, wait_until_printed(watch, parts));
  // The pause doubles from 50 to 400, and then stays at 500 where doubling would give 800.
  EXPECT_EQ((std::vector<int>{50, 100, 200, 400, 500, 500}), keys.paused_ms);
}

// Trouble is told when it first appears and again when it is gone, not at each look:
// media-empty-error in two looks running gives one message, and the toner warning beside it gives
// none. Trouble still open when the job completes is told as ended before the job is told as
// printed.
INSTANTIATE_TEST_SUITE_P(
    Looks, Wait,
    ::testing::Values(
        WaitCase{
            "PrintedAfterAWhile",
            {seen(JobState::pending), seen(JobState::processing, 2), seen(JobState::completed)},
            0,
            0,
            0,
            WaitEnd::printed,
            waiting + printed},
        WaitCase{"AtATerminalOneStatusLine",
                 {seen(JobState::pending), seen(JobState::processing, 2, "printing slowly"),
                  seen(JobState::completed)},
                 120,
                 0,
                 0,
                 WaitEnd::printed,
                 status("waiting in the queue") +
                     status("printing, sheet 2 of 5 (printing slowly)") + clear + printed},
        // Within the width: the printer's message is cut first, then the
        // hint goes; the job, its state and sheets stay.
        WaitCase{"TheStatusLineCutsTheMessageFirst",
                 {seen(JobState::processing, 2, "printing slowly, and then some more"),
                  seen(JobState::completed)},
                 70,
                 0,
                 0,
                 WaitEnd::printed,
                 "\r  job q-1: printing, sheet 2 of 5 (printing...); a key stops the wait\x1b[K" +
                     clear + printed},
        WaitCase{"TheStatusLineDropsTheHintLast",
                 {seen(JobState::processing, 2, "printing slowly"), seen(JobState::completed)},
                 30,
                 0,
                 0,
                 WaitEnd::printed,
                 "\r  job q-1: printing, sheet 2 \x1b[K" + clear + printed},
        WaitCase{"TroubleIsSaidOnceAndItsEndToo",
                 {seen(JobState::processing, 0, "", {"media-empty-error"}),
                  seen(JobState::processing, 0, "", {"media-empty-error", "toner-low-warning"}),
                  seen(JobState::processing, 1), seen(JobState::completed)},
                 0,
                 0,
                 0,
                 WaitEnd::printed,
                 waiting + "***** printer q: out of paper\n" +
                     "***** printer q: paper is in again\n" + printed},
        WaitCase{
            "TroubleInterruptsTheStatusLine",
            {seen(JobState::processing, -1, "", {"media-jam-error"}), seen(JobState::completed)},
            80,
            0,
            0,
            WaitEnd::printed,
            clear + "***** printer q: a paper jam\n" + status("printing") + clear +
                "***** printer q: the jam is cleared\n" + clear + printed},
        WaitCase{
            "StoppedQueueAndHeldJob",
            {stopped_printer(JobState::pending), seen(JobState::held), seen(JobState::completed)},
            0,
            0,
            0,
            WaitEnd::printed,
            waiting + "***** printer q: the queue is stopped (cupsenable starts it)\n" +
                "***** printer q: the queue is started again\n" +
                "***** printer q: job q-1 is held\n" + "***** printer q: job q-1 is released\n" +
                printed},
        WaitCase{"CancelledElsewhere",
                 {seen(JobState::processing, 1), seen(JobState::cancelled)},
                 0,
                 0,
                 0,
                 WaitEnd::not_printed,
                 waiting + "***** job q-1, the fronts of a.txt, was cancelled\n"},
        WaitCase{"AbortedByThePrinter",
                 {seen(JobState::aborted, -1, "the printer broke")},
                 0,
                 0,
                 0,
                 WaitEnd::not_printed,
                 waiting + "***** job q-1, the fronts of a.txt, was aborted by the printer (the "
                           "printer broke)\n"},
        WaitCase{"StoppedByTheErrorPolicyIsCancelled",
                 {stopped_by_error()},
                 0,
                 0,
                 0,
                 WaitEnd::not_printed,
                 waiting + "***** printer q: the queue is stopped (cupsenable starts it)\n" +
                     "***** job q-1, the fronts of a.txt, stopped the printer (the printer "
                     "broke): it is cancelled\n",
                 {"q-1"}},
        WaitCase{"AKeyEndsTheWait",
                 {seen(JobState::processing)},
                 80,
                 2,
                 0,
                 WaitEnd::given_up,
                 status("printing") + status("printing") + clear +
                     "***** stopped waiting for job q-1, the fronts of a.txt: it is left to the "
                     "printer\n"},
        WaitCase{"ASignalEndsTheWait",
                 {seen(JobState::processing)},
                 0,
                 0,
                 1,
                 WaitEnd::signalled,
                 waiting},
        // Asked again until its patience (1 s here) runs out.
        WaitCase{"TheSchedulerStopsAnswering",
                 {seen(JobState::processing), failed_look()},
                 0,
                 0,
                 0,
                 WaitEnd::unknown,
                 waiting + "***** the print scheduler does not answer (Connection refused): asking "
                           "again\n***** cannot look at job q-1: Connection refused\n",
                 {},
                 6},
        // Each look it does not answer takes the time limit: the wait gives
        // up at its patience (1 s) after the first, not after five more.
        WaitCase{"TheSchedulerStopsAnsweringSlowly",
                 {seen(JobState::processing), failed_look()},
                 0,
                 0,
                 0,
                 WaitEnd::unknown,
                 waiting + "***** the print scheduler does not answer (Connection refused): asking "
                           "again\n***** cannot look at job q-1: Connection refused\n",
                 {},
                 2,
                 1000},
        // Restarted during the wait: it answers again, and the wait goes on.
        WaitCase{
            "TheSchedulerAnswersAgain",
            {seen(JobState::processing), failed_look(), failed_look(), seen(JobState::completed)},
            0,
            0,
            0,
            WaitEnd::printed,
            waiting +
                "***** the print scheduler does not answer (Connection refused): asking "
                "again\n***** the print scheduler answers again\n" +
                printed},
        // The sheets counted are all of them before the job is completed:
        // the flip still waits for its completion.
        WaitCase{"AllSheetsCountedIsNotYetPrinted",
                 {seen(JobState::processing, 5), seen(JobState::processing, 5),
                  seen(JobState::completed, 5)},
                 0,
                 0,
                 0,
                 WaitEnd::printed,
                 waiting + printed,
                 {},
                 3},
        WaitCase{
            "CompletedWithAnError",
            {completed({"document-format-error"}, 0, true, "Unable to add document to print job.")},
            0,
            0,
            0,
            WaitEnd::not_printed,
            waiting + "***** job q-1, the fronts of a.txt, was not printed: the printer "
                      "reported document-format-error (Unable to add document to print "
                      "job.)\n"},
        WaitCase{"CompletedWithNoSheetCounted",
                 {completed({"processing-to-stop-point"}, 0, true,
                            "Unable to add document to print job.")},
                 0,
                 0,
                 0,
                 WaitEnd::not_printed,
                 waiting + "***** job q-1, the fronts of a.txt, was not printed: the printer "
                           "printed no sheet of it (Unable to add document to print job.)\n"},
        // A raw queue's printer counts no sheet: none counted says nothing.
        WaitCase{"CompletedWithNoSheetByAPrinterThatCountsNone",
                 {completed({}, 0, false)},
                 0,
                 0,
                 0,
                 WaitEnd::printed,
                 waiting + printed},
        WaitCase{"CompletedWithWarningsIsPrinted",
                 {completed({"job-completed-with-warnings"}, 5, true)},
                 0,
                 0,
                 0,
                 WaitEnd::printed,
                 waiting + printed},
        // Held by the scheduler for a document that did not arrive whole:
        // nothing would ever print it, and it is cancelled.
        WaitCase{"HeldForADocumentThatDidNotArrive",
                 {held_by("job-incoming")},
                 0,
                 0,
                 0,
                 WaitEnd::not_printed,
                 waiting + "***** job q-1, the fronts of a.txt, was held by the scheduler for a "
                           "document that did not arrive whole: it is cancelled\n",
                 {"q-1"}},
        // Held by an operator: waited for, until a key ends the wait.
        WaitCase{"HeldByAnOperator",
                 {held_by("job-hold-until-specified")},
                 80,
                 2,
                 0,
                 WaitEnd::given_up,
                 clear + "***** printer q: job q-1 is held\n" + status("held") + status("held") +
                     clear +
                     "***** stopped waiting for job q-1, the fronts of a.txt: it is left to the "
                     "printer\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reasons are given here without the -error or -warning ending they carry in the looks above. Each
// has words for its start and for its end, and an empty start means there is nothing to tell.
TEST(TroubleWords, NameTheReasonsWorthTelling) {
  EXPECT_EQ("out of paper", trouble_words("media-empty").now);
  EXPECT_EQ("the door is closed", trouble_words("door-open").cleared);
  EXPECT_EQ("offline", trouble_words("offline").now);
  EXPECT_EQ("", trouble_words("toner-low").now);  // a warning the wait does not stop for
}

}  // namespace
}  // namespace flipwise
