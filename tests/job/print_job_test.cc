#include "job/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "cli/options.h"
#include "fakes.h"
#include "job/info_line.h"
#include "memory_streams.h"
#include "messages.h"
#include "tray.h"

namespace flipwise {
namespace {

using testing::blanks;
using testing::printed;
using testing::printed_last;
using testing::same_bytes;
using testing::sheet_end;

struct Outcome {
  JobResult result;
  std::string printout;  // what the destination kept
  std::string messages;
  std::vector<bool> key_echoes;
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, std::string>> jobs;  // submitted to a printer
  std::vector<std::string> printed;                       // of them, those the printer printed
  int abandoned = 0;
  int starts = 0;
  int holdings_left = 0;                  // holding stores still alive after the job
  std::vector<std::string> cancelled;     // printer jobs
  int ended_by = 0;                       // the signal that ended the program
  std::vector<std::string> signal_lines;  // what a signal would have said, in turn
};

struct Job {
  std::string input;
  std::vector<std::string> options;
  std::string keys = "";
  bool wait_for_flip = false;
  testing::FakeDestination::Kind destination = testing::FakeDestination::file;
  testing::FaultPlan* plan = nullptr;  // shared by every stream of the job
  int changed_after_reads = -1;
  int refuse_job = 0;
  testing::FaultPlan* holding_plan = nullptr;    // the holding file's own
  bool no_holding = false;                       // no holding file can be made
  int keys_fail_at = 0;                          // the key read that fails, from 1
  std::vector<std::vector<JobLook>> looks = {};  // a printer's, at each job
  int key_at_pause = 0;                          // a key ends the wait at this pause (from 1)
  int signal_at_pause = 0;                       // a signal comes at this pause
  int terminal_columns = 0;
  std::vector<std::string> cancel_refused = {};  // jobs the printer will not cancel
  bool typed = false;  // the command line named it: the rest can be printed by command
};

// One job on in-memory streams, as the program runs it on files.
Outcome run(const Job& job) {
  Settings settings;
  std::ostringstream err;
  for (const std::string& option : job.options) parse_option(settings, option, err);
  InfoTemplate info;
  compose_info_line(info, settings, "doc.txt", "Tue Dec 22 03:16:00 2026", err);
  testing::FakeInput source(job.input, job.plan);
  source.changed_after_reads = job.changed_after_reads;
  testing::FakePrinter printer(job.plan);
  testing::FakeDestination file(testing::FakeDestination::file, job.plan);
  const bool to_printer = job.destination == testing::FakeDestination::printer;
  testing::FakeDestination& destination = to_printer ? printer : file;
  destination.refuse_job = job.refuse_job;
  printer.script = job.looks;
  printer.cancel_refused = job.cancel_refused;
  testing::FakeKeyboard keyboard(job.keys, job.keys_fail_at);
  keyboard.key_at_pause = job.key_at_pause;
  testing::FakeSignals signals(keyboard);
  signals.at_pause = job.signal_at_pause;
  Outcome out;
  testing::FaultPlan* holding_plan = job.holding_plan ? job.holding_plan : job.plan;
  JobStreams streams{
      source, destination, job.wait_for_flip, keyboard, err, [&]() -> Opened<HoldingStore> {
        if (job.no_holding || testing::fails(job.plan))
          return {nullptr, "cannot create a holding file in /tmp: No space left on device"};
        return {std::make_unique<testing::MemoryHolding>(holding_plan, &out.holdings_left), {}};
      }};
  if (to_printer) {
    streams.printer = &printer;
    streams.signals = &signals;
  }
  streams.terminal_columns = job.terminal_columns;
  streams.tell_on_signal = [&out](std::string_view line) { out.signal_lines.emplace_back(line); };
  if (job.typed) streams.typed = TypedFile{"doc.txt", job.options};
  out.result = print_job(streams, settings, "doc.txt", info, info);
  out.cancelled = printer.cancelled;
  out.ended_by = signals.ended_by;
  out.printout = destination.kept();
  out.messages = err.str();
  out.key_echoes = keyboard.echoes;
  out.questions = keyboard.questions;
  out.jobs = destination.jobs;
  out.printed = printer.printed;
  out.abandoned = destination.abandoned;
  out.starts = destination.starts;
  return out;
}

Outcome run(const std::string& input, std::vector<std::string> options, std::string keys = "",
            bool wait_for_flip = false) {
  return run(Job{input, std::move(options), std::move(keys), wait_for_flip});
}

std::string lines(int from, int to, const std::string& prefix = "") {
  std::string text;
  for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}
// The same lines as printed, the last one at the form-feed position.
std::string printed_lines(int spaces, int from, int to, bool last_ends_sheet,
                          const std::string& prefix = "") {
  std::string text;
  for (int i = from; i <= to; ++i) {
    std::string line = prefix + std::to_string(i);
    text += (i == to && last_ends_sheet) ? printed_last(spaces, line) : printed(spaces, line);
  }
  return text;
}

std::string last_message(const std::string& messages) {
  std::size_t start = messages.rfind('\n', messages.size() - 2);
  return messages.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(PrintJob, ThreePagesFrontsThenBacks) {
  Outcome out = run("a\n\fb\n\fc\n", {"c"});
  EXPECT_EQ(JobResult::printed, out.result);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5) + printed(5, "c") + sheet_end(5) +
                             printed(3, "b") + sheet_end(3),
                         out.printout));
  EXPECT_EQ("***** 3 pages\n", last_message(out.messages));
}

TEST(PrintJob, CompleteLastPageIsCountedButNotPrinted) {
  Outcome out = run("a\n\f\n", {"c"});
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), out.printout));
  EXPECT_EQ("***** 2 pages\n", last_message(out.messages));
}

TEST(PrintJob, UnformattedFileIsCutAtThePageLength) {
  Outcome out = run(lines(1, 120), {"c"});
  EXPECT_TRUE(
      same_bytes(printed_lines(5, 1, 60, true) + printed_lines(3, 61, 120, true), out.printout));
  EXPECT_EQ("***** 3 pages\n", last_message(out.messages));
}

TEST(PrintJob, UnformattedCutLeavesRoomForATopInfoLine) {
  Outcome out = run(lines(1, 70), {"c", "it", "dp"});
  EXPECT_TRUE(same_bytes(printed(5, " Page 1 ") + printed_lines(5, 1, 59, true) +
                             printed(3, " Page 2 ") + printed_lines(3, 60, 70, false) +
                             sheet_end(3),
                         out.printout));
}

TEST(PrintJob, UnformattedCutLeavesRoomForABottomInfoLine) {
  Outcome out = run(lines(1, 70), {"c", "ib", "dp"});
  EXPECT_TRUE(same_bytes(printed_lines(5, 1, 59, false) + printed_last(5, " Page 1 ") +
                             printed_lines(3, 60, 70, false) + blanks(3, 48) +
                             printed_last(3, " Page 2 "),
                         out.printout));
}

TEST(PrintJob, OnePageFileStillWaitsForTheFlip) {
  Outcome out = run("only\n", {"c"}, "", true);
  EXPECT_TRUE(same_bytes(printed(5, "only") + sheet_end(5), out.printout));
  EXPECT_EQ("***** 1 pages-OK switch printer & paper for other side - THEN press a key\n",
            last_message(out.messages));
  EXPECT_EQ(std::vector<bool>{false}, out.key_echoes);
}

TEST(PrintJob, FromAPipeAZeroIsAKeyOfItsOwn) {
  // The zero answers the flip; the y is left for the next question.
  Outcome out = run("a\n\fb\n", {"c"}, std::string("\0y", 2), true);
  EXPECT_EQ(std::vector<bool>{false}, out.key_echoes);
}

TEST(PrintJob, TopMarginIsTheSameOnBothSides) {
  Outcome plain = run("a\n\fb\n", {"c", "o2"});
  EXPECT_TRUE(same_bytes(
      blanks(5, 2) + printed(5, "a") + sheet_end(5) + blanks(3, 2) + printed(3, "b") + sheet_end(3),
      plain.printout));
  Outcome with_info = run("a\n\fb\n", {"c", "o2", "it", "dp"});
  EXPECT_TRUE(same_bytes(blanks(5, 2) + printed(5, " Page 1 ") + printed(5, "a") + sheet_end(5) +
                             blanks(3, 2) + printed(3, " Page 2 ") + printed(3, "b") + sheet_end(3),
                         with_info.printout));
  Outcome bottom = run("a\n\fb\n", {"c", "o2", "ib", "dp", "p4"});
  EXPECT_TRUE(same_bytes(blanks(5, 2) + printed(5, "a") + blanks(5, 2) +
                             printed_last(5, " Page 1 ") + blanks(3, 2) + printed(3, "b") +
                             blanks(3, 2) + printed_last(3, " Page 2 "),
                         bottom.printout));
}

TEST(PrintJob, FullPagesUnderADeepTopMarginStayInStep) {
  const std::string input = lines(1, 60, "a") + "\f" + lines(1, 60, "b") + "\f" +
                            lines(1, 60, "c") + "\f" + lines(1, 60, "d");
  Outcome out = run(input, {"c", "o6"});
  EXPECT_TRUE(same_bytes(blanks(5, 6) + printed_lines(5, 1, 60, true, "a") + blanks(5, 6) +
                             printed_lines(5, 1, 60, true, "c") + blanks(3, 6) +
                             printed_lines(3, 1, 60, true, "b") + blanks(3, 6) +
                             printed_lines(3, 1, 60, true, "d"),
                         out.printout));
  EXPECT_EQ("***** 4 pages\n", last_message(out.messages));
}

TEST(PrintJob, HeldLineWithAFormFeedStaysInItsPage) {
  // After a full page, "\f\fq" keeps its second form feed inside a line.
  Outcome out = run("1\n2\n\f\fq\nz\n", {"c", "f2"});
  EXPECT_TRUE(same_bytes(printed(5, "1") + printed(5, "2") + sheet_end(5) + printed(3, "\fq") +
                             printed(3, "z") + sheet_end(3),
                         out.printout));
}

TEST(PrintJob, PageNumbersOfBothSides) {
  Outcome out = run("1\n\f2\n\f3\n\f4\n\f5\n", {"c", "it", "dpf"});
  std::string expected;
  for (int page : {1, 3, 5, 2, 4}) {
    int spaces = page % 2 ? 5 : 3;
    expected += printed(spaces, " Page " + std::to_string(page) + "  doc.txt") +
                printed(spaces, std::to_string(page)) + sheet_end(spaces);
  }
  EXPECT_TRUE(same_bytes(expected, out.printout));
}

TEST(PrintJob, FirstPassPaginatesLikeTheAnalysis) {
  // The analysis ends on a page that fills the limit exactly; the first
  // pass must still honour the leading form feed.
  Outcome out = run("\fa\nb\n", {"c", "f2"});
  EXPECT_TRUE(
      same_bytes(sheet_end(5) + printed(3, "a") + printed(3, "b") + sheet_end(3), out.printout));
}

// A file with no page to print leaves the destination untouched (a file is
// not emptied), says so, and asks for no flip.
TEST(PrintJob, FileWithNothingToPrintLeavesTheDestinationAlone) {
  for (const char* text : {"", "   \n\n \n"}) {
    Outcome out = run(text, {"c"}, "", true);
    EXPECT_EQ(JobResult::printed, out.result);
    EXPECT_EQ("", out.printout);
    EXPECT_EQ(0, out.starts);
    EXPECT_EQ("***** nothing of doc.txt to print\n", last_message(out.messages));
  }
}

TEST(PrintJob, InitStringGoesFirst) {
  Outcome out = run("a\n", {}, "yINIT\r");
  EXPECT_TRUE(same_bytes("INIT" + printed(5, "a") + sheet_end(5), out.printout));
}

struct KeyFault {
  const char* name;
  int fail_at;           // the key read that fails, from 1
  std::string printout;  // what reached the destination
  std::string printed;   // the line that says so
};

void PrintTo(const KeyFault& c, std::ostream* os) { *os << c.name; }

class KeysFail : public ::testing::TestWithParam<KeyFault> {};

// A key that cannot be read is not an Enter: the job ends there, sends no
// init string cut short, and never takes it for the flip.
TEST_P(KeysFail, EndTheJobWhereTheyFail) {
  Job job{"a\n\fb\n", {}, "yINIT\rk", true};
  job.keys_fail_at = GetParam().fail_at;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_TRUE(same_bytes(GetParam().printout, out.printout));
  EXPECT_TRUE(out.messages.ends_with("***** cannot read the keys: Input/output error\n" +
                                     GetParam().printed))
      << out.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysFail,
    ::testing::Values(KeyFault{"AtTheFormatQuestion", 1, "",
                               "***** nothing of doc.txt was printed\n"},
                      KeyFault{"InTheInitString", 4, "", "***** nothing of doc.txt was printed\n"},
                      KeyFault{"AtTheFlip", 7, "INIT" + printed(5, "a") + sheet_end(5),
                               "***** the fronts of doc.txt were printed; the backs were not\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintJob, OperatorsNoPrintsNothing) {
  Outcome out = run("a\n", {}, "n");
  EXPECT_EQ(JobResult::declined, out.result);
  EXPECT_EQ("", out.printout);
}

TEST(PrintJob, FormattedAnswerPrintsLongPagesOverTheirSheets) {
  Outcome out = run(lines(1, 66) + "\f" + lines(67, 70), {}, "f\r");
  EXPECT_TRUE(same_bytes(printed_lines(5, 1, 60, true) + printed_lines(5, 61, 66, false) +
                             sheet_end(5) + printed_lines(3, 67, 70, false) + sheet_end(3),
                         out.printout));
}

TEST(PrintJob, FullDestinationEndsTheJob) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "line of text\n\f";
  Settings settings;
  settings.skip_dialogue = true;
  std::ostringstream err;
  InfoTemplate info{"\n", {}};
  StringSource source(input);
  StringSink destination;
  destination.break_after(100000);
  testing::FakeKeyboard keyboard("");
  JobStreams streams{source,
                     destination,
                     false,
                     keyboard,
                     err,
                     []() -> Opened<HoldingStore> {
                       return {std::make_unique<testing::MemoryHolding>(), {}}; }};
  EXPECT_EQ(JobResult::failed, print_job(streams, settings, "doc.txt", info, info));
  EXPECT_TRUE(err.str().ends_with(
      "***** No space left on device\n"
      "***** the fronts of doc.txt were printed only in part; the backs were not\n"))
      << err.str();
  EXPECT_EQ(std::string::npos, err.str().find("pages"));
}

TEST(PrintJob, NoHoldingFileStopsTheJobBeforeAnyQuestion) {
  Job job{"a\n", {}, "y\r"};
  job.no_holding = true;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_TRUE(
      out.messages.ends_with(" ***** error opening/creating tmpfile\n"
                             "***** cannot create a holding file in /tmp: No space left on device\n"
                             "***** nothing of doc.txt was printed\n"))
      << out.messages;
  EXPECT_TRUE(out.questions.empty());
  EXPECT_EQ(0, out.starts);
  EXPECT_EQ("", out.printout);
}

const std::string five_pages = "1\n\f2\n\f3\n\f4\n\f5\n";

struct HeldFault {
  const char* name;
  int fail_at;  // the holding file's own operation that fails
  std::string message;
};

void PrintTo(const HeldFault& c, std::ostream* os) { *os << c.name; }

class HoldingFault : public ::testing::TestWithParam<HeldFault> {};

// Whatever goes wrong with the holding file fails the job with its cause;
// to a printer, the fronts are then not submitted either.
TEST_P(HoldingFault, FailsTheJobAndSubmitsNoHalfPass) {
  testing::FaultPlan plan{GetParam().fail_at};
  Job job{five_pages, {"c"}};
  job.destination = testing::FakeDestination::printer;
  job.holding_plan = &plan;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_NE(std::string::npos, out.messages.find(GetParam().message)) << out.messages;
  EXPECT_EQ(0, out.holdings_left);
  // The pages are small: the holding file is first written at the end of
  // the fronts, then sought and read once for the backs.
  if (GetParam().fail_at == 1) {
    EXPECT_TRUE(out.jobs.empty());
    EXPECT_TRUE(out.messages.ends_with("***** nothing of doc.txt was printed\n"));
  } else {
    ASSERT_EQ(1u, out.jobs.size());
    EXPECT_TRUE(
        out.messages.ends_with("***** the fronts of doc.txt were printed; the backs were not\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HoldingFault,
    ::testing::Values(
        HeldFault{"FinalFlushOfTheFronts", 1,
                  "***** error writing tmp file: No space left on device\n"},
        HeldFault{"SeekForTheBacks", 2, "***** error reading tmp file: Input/output error\n"},
        HeldFault{"ReadOfTheBacks", 3, "***** error reading tmp file: Input/output error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintJob, InputChangedBeforePrintingIsNotPrinted) {
  Job job{five_pages, {}, "yINIT\r"};
  job.destination = testing::FakeDestination::printer;
  job.changed_after_reads = 0;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_TRUE(out.messages.ends_with("***** doc.txt changed since it was analysed: not printed\n"));
  EXPECT_TRUE(out.jobs.empty());  // the init string went nowhere either
  EXPECT_EQ(0, out.starts);
}

TEST(PrintJob, InputChangedWhilePrintingFailsTheFronts) {
  std::string input;
  for (int i = 0; i < 50; ++i) input += "line " + std::to_string(i) + "\n\f";
  Job job{input, {"c"}};
  job.destination = testing::FakeDestination::printer;
  job.changed_after_reads = 12;  // 9 reads of 64-byte blocks for the analysis, 9 more to print
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_TRUE(
      out.messages.ends_with("***** doc.txt changed while it was printed\n"
                             "***** nothing of doc.txt was printed\n"))
      << out.messages;
  EXPECT_TRUE(out.jobs.empty());
}

TEST(PrintJob, PrinterJobsAreTitledBySide) {
  Job job{five_pages, {"c"}};
  job.destination = testing::FakeDestination::printer;
  Outcome out = run(job);
  ASSERT_EQ(2u, out.jobs.size());
  EXPECT_EQ("doc.txt (fronts)", out.jobs[0].first);
  EXPECT_EQ("doc.txt (backs)", out.jobs[1].first);
}

JobLook seen(JobState state) {
  JobLook look;
  look.state = state;
  return look;
}

// To a printer queue, the flip is asked for only once the fronts' job is
// printed, and the job ends once the backs' is.
TEST(PrintJob, ThePrinterIsWaitedForBeforeTheFlipAndAfterTheBacks) {
  Job job{five_pages, {"c"}, "k", true};
  job.destination = testing::FakeDestination::printer;
  job.looks = {{seen(JobState::pending), seen(JobState::processing), seen(JobState::completed)},
               {seen(JobState::processing), seen(JobState::completed)}};
  Outcome out = run(job);
  EXPECT_EQ(JobResult::printed, out.result) << out.messages;
  const std::string fronts =
      "***** the fronts of doc.txt are job q-1\n"
      "***** waiting for job q-1, the fronts of doc.txt, to be printed\n"
      "***** job q-1, the fronts of doc.txt, is printed\n"
      "***** 5 pages-OK switch printer & paper for other side - THEN press a key\n"
      "***** flipwise --calibrate finds out which way the stack goes back in\n";
  const std::string backs =
      "***** the backs of doc.txt are job q-2\n"
      "***** waiting for job q-2, the backs of doc.txt, to be printed\n"
      "***** job q-2, the backs of doc.txt, is printed\n";
  EXPECT_TRUE(out.messages.ends_with(fronts + backs)) << out.messages;
  EXPECT_EQ(2u, out.jobs.size());
}

// What a signal says, as the job goes on: that nothing was printed, then
// that the fronts were, then that all was; nothing once the job is over.
TEST(PrintJob, ASignalSaysWhatWasPrintedAtEachMoment) {
  Job job{five_pages, {"c"}, "k", true};
  job.destination = testing::FakeDestination::printer;
  Outcome out = run(job);
  ASSERT_EQ(JobResult::printed, out.result) << out.messages;
  EXPECT_EQ((std::vector<std::string>{"***** nothing of doc.txt was printed\n",
                                      "***** the fronts of doc.txt were printed; the backs were "
                                      "not\n",
                                      "***** all of doc.txt was printed\n", ""}),
            out.signal_lines);
}

struct PrinterCase {
  const char* name;
  std::vector<std::vector<JobLook>> looks;
  int key_at_pause;
  int signal_at_pause;
  JobResult result;
  std::size_t jobs;                    // handed to the printer
  std::vector<std::string> cancelled;  // by the program
  std::string said;                    // the last line
  std::vector<std::string> cancel_refused = {};
};

void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.name; }

class PrinterWait : public ::testing::TestWithParam<PrinterCase> {};

// What a job comes to when its printer does not print, or the wait is
// ended: no backs without printed fronts, and the truth about the paper.
TEST_P(PrinterWait, EndsTheJobTruthfully) {
  const PrinterCase& c = GetParam();
  Job job{five_pages, {"c"}, "k", true};
  job.destination = testing::FakeDestination::printer;
  job.looks = c.looks;
  job.key_at_pause = c.key_at_pause;
  job.signal_at_pause = c.signal_at_pause;
  job.cancel_refused = c.cancel_refused;
  Outcome out = run(job);
  EXPECT_EQ(c.result, out.result);
  EXPECT_EQ(c.jobs, out.jobs.size());
  EXPECT_EQ(c.cancelled, out.cancelled);
  EXPECT_EQ(c.said, last_message(out.messages)) << out.messages;
  EXPECT_EQ(c.signal_at_pause ? 15 : 0, out.ended_by);
}

const std::vector<JobLook> printing = {seen(JobState::processing)};

INSTANTIATE_TEST_SUITE_P(
    Ends, PrinterWait,
    ::testing::Values(
        PrinterCase{"FrontsCancelledBeforeTheyStart",
                    {{seen(JobState::pending), seen(JobState::cancelled)}},
                    0,
                    0,
                    JobResult::failed,
                    1,
                    {},
                    "***** nothing of doc.txt was printed\n"},
        PrinterCase{"FrontsAbortedWhilePrinting",
                    {{seen(JobState::processing), seen(JobState::aborted)}},
                    0,
                    0,
                    JobResult::failed,
                    1,
                    {},
                    "***** the fronts of doc.txt were printed only in part; the backs were not\n"},
        PrinterCase{"BacksCancelled",
                    {{}, {seen(JobState::pending), seen(JobState::cancelled)}},
                    0,
                    0,
                    JobResult::failed,
                    2,
                    {},
                    "***** the fronts of doc.txt were printed; the backs were not\n"},
        PrinterCase{
            "AKeyAtTheFrontsGoesOnToTheFlip",
            {{seen(JobState::processing), seen(JobState::processing), seen(JobState::completed)},
             {}},
            1,
            0,
            JobResult::printed,
            2,
            {},
            "***** job q-2, the backs of doc.txt, is printed\n"},
        PrinterCase{"AKeyAtTheBacksLeavesTheirFateOpen",
                    {{}, printing},
                    1,
                    0,
                    JobResult::failed,
                    2,
                    {},
                    "***** what of doc.txt is printed is not known: lpstat -W all shows job "
                    "q-2\n"},
        // Cancelled once it was printing, a part may be on paper in part or
        // whole: its fate is not known.
        PrinterCase{"ASignalCancelsTheFrontsWhilePrinting",
                    {printing},
                    0,
                    1,
                    JobResult::failed,
                    1,
                    {"q-1"},
                    "***** what of doc.txt is printed is not known: lpstat -W all shows job "
                    "q-1\n"},
        PrinterCase{"ASignalCancelsTheFrontsBeforeTheyStart",
                    {{seen(JobState::pending)}},
                    0,
                    1,
                    JobResult::failed,
                    1,
                    {"q-1"},
                    "***** nothing of doc.txt was printed\n"},
        // A cancel the printer refuses: the backs may still print.
        PrinterCase{"ACancelRefusedLeavesTheFateOpen",
                    {{}, {seen(JobState::pending)}},
                    0,
                    1,
                    JobResult::failed,
                    2,
                    {},
                    "***** what of doc.txt is printed is not known: lpstat -W all shows job "
                    "q-2\n",
                    {"q-2"}},
        PrinterCase{"ASignalCancelsTheBacks",
                    {{}, {seen(JobState::pending)}},
                    0,
                    1,
                    JobResult::failed,
                    2,
                    {"q-2"},
                    "***** the fronts of doc.txt were printed; the backs were not\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PaperCase {
  int pages;
  std::vector<std::string> options;  // besides -c
  testing::AskedFile asked;          // the range and copies, as the options ask
  bool reverse = false;
  int batch = 0;
  // --two-up, --booklet[=signature]: two pages a side.
  bool two_up = false, booklet = false;
  int signature = 0;
};

void PrintTo(const PaperCase& c, std::ostream* os) {
  *os << c.pages << " pages";
  for (const std::string& option : c.options) *os << " -" << option;
}

class Paper : public ::testing::TestWithParam<PaperCase> {};

// Copies and batches judged by the paper: the printer's jobs printed
// through a tray, the stack turned and put back for each backs job (last
// sheet first with -er), each finished sheet holding a page and the page
// after it, every copy's sheets there once, and nothing printed on a sheet
// that is not its own.
TEST_P(Paper, EverySheetHoldsItsTwoPages) {
  const PaperCase& c = GetParam();
  std::string input;
  for (int page = 1; page <= c.pages; ++page) input += "A" + std::to_string(page) + "\n\f";
  input.pop_back();
  std::vector<std::string> options = {"c"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  Job job{input, options, std::string(60, 'k'), true};
  job.destination = testing::FakeDestination::printer;
  Outcome out = run(job);
  ASSERT_EQ(JobResult::printed, out.result) << out.messages;
  std::vector<testing::PrinterJob> jobs;
  for (const auto& [title, bytes] : out.jobs)
    jobs.push_back({title.find("(backs") != std::string::npos, bytes});
  const int a_side = c.two_up || c.booklet ? 2 : 1;
  const testing::Tray tray =
      testing::through_a_tray(jobs, c.reverse, testing::lettered_page, a_side);
  testing::AskedFile file = c.asked;
  file.pages = c.pages;
  const testing::Asked asked{{file},  true,     true,      c.reverse,
                             c.batch, c.two_up, c.booklet, c.signature};
  EXPECT_EQ("", testing::wrong_sheets(tray, testing::expected_sheets(asked), false))
      << out.messages;
  // Each batch of several is named by its sheets, in its titles and flip.
  if (c.batch > 0 && jobs.size() > 2) {
    EXPECT_NE(std::string::npos, out.jobs[0].first.find("(fronts, ")) << out.jobs[0].first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, Paper,
    ::testing::Values(
        PaperCase{1, {"n3"}, {0, 1, std::nullopt, 3}},
        PaperCase{5, {"n3"}, {0, 1, std::nullopt, 3}},
        PaperCase{5, {"n3", "er"}, {0, 1, std::nullopt, 3}, true},
        PaperCase{5, {"n3", "a2-3"}, {0, 2, 3, 3}},
        PaperCase{5, {"n3", "er", "a4"}, {0, 4, std::nullopt, 3}, true},
        PaperCase{6, {"k2"}, {0, 1, std::nullopt, 1}, false, 2},
        // A batch ends on a copy's last sheet, with no back:
        // its blank back goes through, or the next copy's
        // first back lands on it.
        PaperCase{5, {"k3", "n2"}, {0, 1, std::nullopt, 2}, false, 3},
        PaperCase{5, {"k2", "n2"}, {0, 1, std::nullopt, 2}, false, 2},
        PaperCase{5, {"k4", "er", "n2"}, {0, 1, std::nullopt, 2}, true, 4},
        PaperCase{11, {"k2", "er"}, {0, 1, std::nullopt, 1}, true, 2},
        PaperCase{11, {"k3", "er", "n3", "a2-9"}, {0, 2, 9, 3}, true, 3},
        PaperCase{1, {"k1", "n2"}, {0, 1, std::nullopt, 2}, false, 1},
        // Two pages a side: a last front of one page, a last
        // sheet with no back, ranges and copies, batches.
        PaperCase{41, {"-two-up"}, {}, false, 0, true},
        PaperCase{41, {"-two-up", "er"}, {}, true, 0, true},
        PaperCase{41, {"-two-up", "n2"}, {0, 1, std::nullopt, 2}, false, 0, true},
        PaperCase{42, {"-two-up", "n2", "a3-17"}, {0, 3, 17, 2}, false, 0, true},
        PaperCase{7, {"-two-up", "k2", "n3", "er"}, {0, 1, std::nullopt, 3}, true, 2, true},
        // Booklets, whole or in signatures, through a tray.
        PaperCase{13, {"-booklet"}, {}, false, 0, false, true},
        PaperCase{13, {"-booklet", "er", "n2"}, {0, 1, std::nullopt, 2}, true, 0, false, true},
        PaperCase{52, {"-booklet=4", "k8"}, {}, false, 8, false, true, 4},
        PaperCase{
            52, {"-booklet=4", "k4", "er", "n2"}, {0, 1, std::nullopt, 2}, true, 4, false, true, 4},
        PaperCase{60, {"-booklet=3", "a5-50"}, {0, 5, 50, 1}, false, 0, false, true, 3}));

// The commands a stop says, each as the options run() takes: "flipwise -c
// -k4 -eb -a5-6 doc.txt, then flipwise -c -a7- doc.txt" after `lead`.
std::vector<std::vector<std::string>> commands_after(const std::string& messages,
                                                     const std::string& lead) {
  std::vector<std::vector<std::string>> commands;
  const std::size_t at = messages.find(lead);
  if (at == std::string::npos) return commands;
  const std::size_t start = messages.find(": flipwise", at) + 2;
  std::stringstream words(messages.substr(start, messages.find('\n', start) - start));
  for (std::string word; words >> word;) {
    if (word == "flipwise")
      commands.emplace_back();
    else if (word.starts_with('-'))
      commands.back().push_back(word.substr(1));
  }
  return commands;
}

// The paper the printer printed, each job of the program's in turn.
void onto_paper(testing::Tray& tray, const Outcome& out, bool last_first, int pages_a_side = 1) {
  for (std::size_t j = 0; j < out.jobs.size(); ++j) {
    const std::string name = "q-" + std::to_string(j + 1);
    if (std::find(out.printed.begin(), out.printed.end(), name) == out.printed.end()) continue;
    const bool backs = out.jobs[j].first.find("(backs") != std::string::npos;
    if (backs) tray.turn_and_put_back(last_first);
    tray.print(testing::sides_of(out.jobs[j].second, testing::lettered_page, pages_a_side));
    if (backs) tray.take_out();
  }
}

struct StopCase {
  const char* name;
  int failing_job = 0;     // the printer aborts it (from 1); 0: none
  int failing_key = 0;     // this key read fails (from 1): the run stops at that flip
  bool set_aside = false;  // the sheets in hand are set aside, not put back in
  // A booklet of 52 pages in signatures of 4 sheets, two copies, 8 sheets a
  // batch (four batches), backs last sheet first.
  bool booklet = false;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stops : public ::testing::TestWithParam<StopCase> {};

// A job of five batches (17 pages, two copies, four sheets a batch,
// backs last sheet first) stopped at a flip or by a job the printer did
// not print: the commands it says for the rest, run in turn on the paper
// left, make the whole job, each sheet once.
TEST_P(Stops, TheCommandsSaidPrintTheRest) {
  const StopCase& c = GetParam();
  const int pages = c.booklet ? 52 : 17, a_side = c.booklet ? 2 : 1;
  std::string input;
  for (int page = 1; page <= pages; ++page) input += "A" + std::to_string(page) + "\n\f";
  input.pop_back();
  const std::vector<std::string> options =
      c.booklet ? std::vector<std::string>{"c", "-booklet=4", "k8", "n2", "er"}
                : std::vector<std::string>{"c", "k4", "n2", "er"};
  Job job{input, options, std::string(20, 'k'), true};
  job.destination = testing::FakeDestination::printer;
  job.typed = true;
  job.keys_fail_at = c.failing_key;
  if (c.failing_job > 0) {
    job.looks.resize(static_cast<std::size_t>(c.failing_job));
    job.looks.back() = {seen(JobState::aborted)};
  }
  Outcome first = run(job);
  ASSERT_EQ(JobResult::failed, first.result) << first.messages;
  testing::Tray tray;
  onto_paper(tray, first, true, a_side);
  std::vector<std::vector<std::string>> rest;
  if (first.messages.find("back in for their backs: ") != std::string::npos && !c.set_aside) {
    rest = commands_after(first.messages, "back in for their backs: ");
    const auto then = commands_after(first.messages, "***** then: ");
    rest.insert(rest.end(), then.begin(), then.end());
  } else {
    if (c.set_aside) tray.set_aside();
    rest = commands_after(first.messages, "***** or, with ");
    if (rest.empty()) rest = commands_after(first.messages, "***** to print the rest");
    // Nothing printed: the same command again.
    if (first.messages.ends_with("***** nothing of doc.txt was printed\n")) rest = {options};
  }
  ASSERT_FALSE(rest.empty()) << first.messages;
  for (const std::vector<std::string>& command : rest) {
    Job again{input, command, std::string(20, 'k'), true};
    again.destination = testing::FakeDestination::printer;
    const Outcome out = run(again);
    ASSERT_EQ(JobResult::printed, out.result) << out.messages;
    onto_paper(tray, out, true, a_side);
    tray.empty_tray();  // the run is over: every printed sheet comes out
  }
  const testing::Asked whole =
      c.booklet ? testing::Asked{{{52, 1, std::nullopt, 2}}, true, true, true, 8, false, true, 4}
                : testing::Asked{{{17, 1, std::nullopt, 2}}, true, true, true, 4};
  EXPECT_EQ("", testing::wrong_sheets(tray, testing::expected_sheets(whole), false))
      << first.messages;
}

INSTANTIATE_TEST_SUITE_P(
    FiveBatches, Stops,
    ::testing::Values(StopCase{"AtTheFirstFlip", 0, 1}, StopCase{"AtTheSecondFlip", 0, 2},
                      StopCase{"AtTheThirdFlip", 0, 3}, StopCase{"AtTheFifthFlip", 0, 5},
                      StopCase{"AtTheSecondFlipStackSetAside", 0, 2, true},
                      StopCase{"FirstFrontsNotPrinted", 1}, StopCase{"FirstBacksNotPrinted", 2},
                      StopCase{"ThirdFrontsNotPrinted", 5}, StopCase{"ThirdBacksNotPrinted", 6},
                      StopCase{"LastFrontsNotPrinted", 9}, StopCase{"LastBacksNotPrinted", 10}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BookletInFourBatches, Stops,
                         ::testing::Values(StopCase{"AtTheFirstFlip", 0, 1, false, true},
                                           StopCase{"AtTheSecondFlip", 0, 2, false, true},
                                           StopCase{"AtTheSecondFlipStackSetAside", 0, 2, true,
                                                    true},
                                           StopCase{"FirstFrontsNotPrinted", 1, 0, false, true},
                                           StopCase{"SecondBacksNotPrinted", 4, 0, false, true},
                                           StopCase{"ThirdFrontsNotPrinted", 5, 0, false, true},
                                           StopCase{"LastBacksNotPrinted", 8, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch whose backs do not print ends the job saying which sheets are
// printed and which only on their fronts, and the command for the rest,
// from the batch's first sheet.
TEST(PrintJob, FailedBatchSaysWhatIsPrintedAndWhatPrintsTheRest) {
  Job job{five_pages + "\fsix\n", {"c", "k2"}, "kkk", true};
  job.destination = testing::FakeDestination::printer;
  job.looks = {{}, {}, {}, {seen(JobState::pending), seen(JobState::cancelled)}};
  job.typed = true;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_EQ(4u, out.jobs.size());
  EXPECT_TRUE(out.messages.ends_with(
      "***** sheets 1-2 of doc.txt were printed; sheet 3 was printed on its front only\n"
      "***** to print the rest, put sheet 3 back in for their backs: flipwise -c -k2 -eb -a5-6 "
      "doc.txt\n"
      "***** or, with sheet 3 set aside: flipwise -c -k2 -a5- doc.txt\n"))
      << out.messages;
}

TEST(PrintJob, CopiesToAPrinterAreTwoJobs) {
  Job job{five_pages, {"c", "n4"}, "k", true};
  job.destination = testing::FakeDestination::printer;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::printed, out.result) << out.messages;
  ASSERT_EQ(2u, out.jobs.size());
  EXPECT_EQ(4u * 3, static_cast<std::size_t>(
                        std::count(out.jobs[0].second.begin(), out.jobs[0].second.end(), '\f')));
  EXPECT_EQ(4u * 2 + 3, static_cast<std::size_t>(std::count(out.jobs[1].second.begin(),
                                                            out.jobs[1].second.end(), '\f')));
}

TEST(PrintJob, RefusedBacksSayTheFrontsWentOut) {
  Job job{five_pages, {"c"}};
  job.destination = testing::FakeDestination::printer;
  job.refuse_job = 2;
  Outcome out = run(job);
  EXPECT_EQ(JobResult::failed, out.result);
  EXPECT_TRUE(
      out.messages.ends_with("***** the print spooler lp refused the job (exit status 1)\n"
                             "***** the fronts of doc.txt were printed; the backs were not\n"));
}

// Over generated files heavy in blank lines, whatever the margins and
// lengths: the output is whole sheets, each ended by exactly one CR FF
// within the sheet's top margin + page length lines. (A bottom info line
// is left out: an overflowing page then runs on without a form feed by
// design, and so is a form length of two sheets or more.)
TEST(PrintJob, EverySheetEndsWithOneFormFeedWithinItsLines) {
  std::mt19937 random(20261224);
  // No line holds two form feeds: after a full page the first would be
  // dropped and the second printed as text.
  const char* const pieces[] = {"\n",   "\n",    "\n",   "   \n", "text\n",
                                "\f\n", "\fz\n", "\t\n", "x\fy\n"};
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) input += pieces[random() % std::size(pieces)];
    const int top = static_cast<int>(random() % 4), length = 1 + static_cast<int>(random() % 10);
    const int form = 1 + static_cast<int>(random() % static_cast<unsigned>(top + 2 * length - 1));
    std::vector<std::string> options = {"c", "o" + std::to_string(top),
                                        "p" + std::to_string(length), "f" + std::to_string(form)};
    if (random() % 3 == 0) options.insert(options.end(), {"it", "dp"});
    if (random() % 4 == 0) options.push_back("er");
    const Outcome out = run(input, options);
    ASSERT_EQ(JobResult::printed, out.result) << out.messages;
    const std::string& printout = out.printout;
    ASSERT_TRUE(printout.empty() || printout.ends_with("\r\f")) << "round " << round;
    std::size_t sheet_start = 0;
    for (std::size_t ff = printout.find('\f'); ff != std::string::npos;
         ff = printout.find('\f', ff + 1)) {
      ASSERT_EQ('\r', printout[ff - 1]) << "round " << round;
      const std::string sheet = printout.substr(sheet_start, ff + 1 - sheet_start);
      const auto lines =
          std::count(sheet.begin(), sheet.end(), '\n') + 1;  // the CR FF ends the last
      ASSERT_LE(lines, top + length) << "round " << round << ", sheet at byte " << sheet_start
                                     << " of options " << ::testing::PrintToString(options);
      sheet_start = ff + 1;
    }
  }
}

struct Destination {
  const char* name;
  testing::FakeDestination::Kind kind;
  std::vector<std::string> options;  // the sides and range printed
};

void PrintTo(const Destination& c, std::ostream* os) { *os << c.name; }

class EveryFault : public ::testing::TestWithParam<Destination> {};

// Makes each operation of a job in turn fail (the N-th read, write, rewind
// or creation of any of its streams) until a run has none left to fail.
// Status 0 must come only with the whole printout; any other with a
// message of its own; a printer never gets a part that is not whole; and
// no holding file is left.
TEST_P(EveryFault, NeverPrintsHalfAJobOrLosesAPageSilently) {
  std::string input;
  for (int page = 1; page <= 5; ++page)
    input += lines(1, 12, "page " + std::to_string(page) + " line ") + "\f";
  Job job{input, {"c"}};
  job.options.insert(job.options.end(), GetParam().options.begin(), GetParam().options.end());
  job.destination = GetParam().kind;
  const Outcome whole = run(job);
  ASSERT_EQ(JobResult::printed, whole.result);
  int runs = 0;
  for (int n = 1;; ++n) {
    testing::FaultPlan plan{n};
    job.plan = &plan;
    Outcome out = run(job);
    if (!plan.fired()) break;
    ++runs;
    if (out.result == JobResult::printed) {
      EXPECT_TRUE(same_bytes(whole.printout, out.printout)) << "fault " << n;
    } else {
      EXPECT_TRUE(testing::has_failure_line(out.messages, whole.messages)) << "fault " << n << "\n"
                                                                           << out.messages;
    }
    for (std::size_t j = 0; j < out.jobs.size(); ++j)
      EXPECT_EQ(whole.jobs.at(j), out.jobs[j]) << "fault " << n << ", job " << j;
    EXPECT_EQ(0, out.holdings_left) << "fault " << n;
  }
  EXPECT_GT(runs, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, EveryFault,
    ::testing::Values(
        Destination{"Printer", testing::FakeDestination::printer, {}},
        Destination{"File", testing::FakeDestination::file, {}},
        Destination{"PrinterBacksReversed", testing::FakeDestination::printer, {"er"}},
        Destination{"PrinterFrontsOnly", testing::FakeDestination::printer, {"ef"}},
        Destination{"PrinterBacksFromPage2", testing::FakeDestination::printer, {"eb", "a2"}},
        Destination{"FileBacksOnlyReversed", testing::FakeDestination::file, {"erb"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
