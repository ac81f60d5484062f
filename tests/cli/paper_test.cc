// Big jobs and the options combined, through the program, judged by the
// paper: what it printed fed through a simulated tray as the operator
// handles it, every finished sheet holding a page and the page after it.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "terminal_session.h"
#include "tray.h"

namespace flipwise {
namespace {

using testing::Asked;
using testing::AskedFile;
using testing::Printing;
using testing::Program;

// A file of `pages` pages of ten lines, each page's first line naming it
// ("A7"): 535 bytes a page, so that 150 sheets' backs pass 64 KiB.
std::string lettered(char letter, int pages) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    text += page > 1 ? "\f" : "";
    text += letter + std::to_string(page) + " of the manual, with its lines\n";
    for (int line = 2; line <= 10; ++line)
      text += "line " + std::to_string(line) + " of page " + std::to_string(page) +
              ", with more words on it\n";
  }
  return text;
}

std::string wrong_paper(const std::vector<testing::PrinterJob>& jobs, const Asked& asked) {
  const testing::Tray tray = testing::through_a_tray(jobs, asked.reverse);
  return testing::wrong_sheets(tray, testing::expected_sheets(asked), false);
}

struct SizeCase {
  const char* name;
  std::vector<std::string> options;  // before the files
  Asked asked;                       // the files' pages, ranges and copies as asked
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class AtSize : public testing::Printing, public ::testing::WithParamInterface<SizeCase> {
 protected:
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (std::size_t f = 0; f < GetParam().asked.files.size(); ++f) {
      const std::string name = std::string(1, static_cast<char>('a' + f)) + ".txt";
      dir.write(name, lettered(static_cast<char>('A' + f), GetParam().asked.files[f].pages));
      names.push_back(name);
    }
    return names;
  }
};

// To a named file: the sides one after the other, fronts then backs a batch.
TEST_P(AtSize, ToAFileEverySheetIsRight) {
  std::vector<std::string> arguments = {"-c", "-sfout.prn"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  for (const std::string& name : files()) arguments.push_back(name);
  const testing::Ran ran = flipwise(arguments);
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ("", wrong_paper(testing::jobs_of_stream(dir.read("out.prn")), GetParam().asked));
}

// To a printer: each part a job of the queue, as the printer printed it.
TEST_P(AtSize, ToAPrinterEverySheetIsRight) {
  const std::string queue = add_queue();
  std::vector<std::string> arguments = {"-c"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  for (const std::string& name : files()) arguments.push_back(name);
  const testing::Ran ran = print(arguments, std::string(40, 'k'));
  ASSERT_EQ(0, ran.status) << ran.err;
  std::vector<testing::PrinterJob> jobs;
  for (const auto& job : scheduler().captured(queue))
    jobs.push_back({job.title.find("(backs") != std::string::npos, job.bytes});
  EXPECT_EQ("", wrong_paper(jobs, GetParam().asked));
}

const AskedFile manual{1200, 1, std::nullopt, 1};

INSTANTIATE_TEST_SUITE_P(
    Manual, AtSize,
    ::testing::Values(
        SizeCase{"Batches", {"-k150"}, {{manual}, true, true, false, 150}},
        // Each batch's backs read last first while the next
        // batch's are written: they stopped the job at the second.
        SizeCase{"BatchesReversed", {"-k150", "-er"}, {{manual}, true, true, true, 150}},
        SizeCase{"TwoCopies",
                 {"-k150", "-n2", "-er"},
                 {{{1200, 1, std::nullopt, 2}}, true, true, true, 150}},
        SizeCase{"ARange",
                 {"-k150", "-er", "-a101-900"},
                 {{{1200, 101, 900, 1}}, true, true, true, 150}},
        SizeCase{
            "ThreeFilesOneFlip",
            {"-k150", "-er", "--one-flip"},
            {{manual, {45, 1, std::nullopt, 1}, {21, 1, std::nullopt, 1}}, true, true, true, 150}}),
    [](const auto& info) { return std::string(info.param.name); });

// The faults of the last round's big jobs, each on the paper it wasted.
TEST_F(Program, BatchEndingOnACopysLastSheetFeedsItsBlankBack) {
  dir.write("five.txt", lettered('A', 5));
  const testing::Ran ran = flipwise({"-c", "-k3", "-n2", "-sfk3.prn", "five.txt"});
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ("", wrong_paper(testing::jobs_of_stream(dir.read("k3.prn")),
                            {{{5, 1, std::nullopt, 2}}, true, true, false, 3}));
}

TEST_F(Program, CopyEndingInsideAReversedBatchKeepsItsBlankBack) {
  dir.write("r1", lettered('A', 45));
  dir.write("r2", lettered('B', 21));
  dir.write("r3", lettered('C', 12));
  const testing::Ran ran =
      flipwise({"-c", "-ss", "-n2", "-k5", "-a2-49", "--one-flip", "-er", "r1", "r2", "r3"},
               std::string(40, 'k'));
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ("",
            wrong_paper(testing::jobs_of_stream(ran.out),
                        {{{45, 2, 49, 2}, {21, 2, 49, 2}, {12, 2, 49, 2}}, true, true, true, 5}));
}

TEST_F(Program, BacksAlonePrintEveryCopysBacks) {
  dir.write("f4", lettered('A', 4));
  const testing::Ran fronts = flipwise({"-c", "-ss", "-ef", "-n3", "f4"});
  const testing::Ran backs = flipwise({"-c", "-ss", "-eb", "-n3", "f4"});
  ASSERT_EQ(0, backs.status) << backs.err;
  std::vector<testing::PrinterJob> jobs = testing::jobs_of_stream(fronts.out);
  for (const testing::PrinterJob& job : testing::jobs_of_stream(backs.out)) jobs.push_back(job);
  EXPECT_EQ("", wrong_paper(jobs, {{{4, 1, std::nullopt, 3}}, true, true, false, 0}));
}

// The run that prints the rest numbers the sheets as the stop did.
TEST_F(Program, SheetsKeepTheirNumbersInTheRunThatPrintsTheRest) {
  dir.write("t19.txt", lettered('A', 19));
  const testing::Ran ran = flipwise({"-c", "-k4", "-er", "-a9-", "-sfout.prn", "t19.txt"});
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** sheets 5-8\n")) << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("sheets 1-4")) << ran.err;
}

// Between batches the finished sheets come out and fresh paper goes in; a
// last batch of one sheet with no back has nothing to turn; the plan says
// the sheets.
TEST_F(Program, BatchesSayWhatToDoWithThePaper) {
  dir.write("five.txt", lettered('A', 5));
  const testing::Ran ran = flipwise({"-c", "-ss", "-k1", "five.txt"}, "kkkk");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos,
            ran.err.find("sides: fronts, then backs; 3 sheets, in 3 batches of at most 1 sheet\n"))
      << ran.err;
  EXPECT_NE(
      std::string::npos,
      ran.err.find("***** sheet 1 is done: take them out, and put fresh paper in for sheet 2\n"))
      << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** sheet 2: switch printer")) << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("***** sheet 3: switch printer")) << ran.err;
}

// A stack's flip counts every file's pages.
TEST_F(Program, OneFlipCountsThePagesOfTheStack) {
  dir.write("A.txt", "A1\n\fA2\n\fA3\n");
  dir.write("C.txt", "C1\n\fC2\n");
  const testing::Ran ran = flipwise({"-c", "-ss", "--one-flip", "A.txt", "b.txt", "C.txt"}, "k");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** 6 pages-OK switch printer")) << ran.err;
}

// A file of the stack with no page in its range is said and left out,
// and counts for nothing.
TEST_F(Program, OneFlipLeavesOutAFileWithNoPageInItsRange) {
  const testing::Ran ran =
      flipwise({"-c", "-ss", "--one-flip", "three.txt", "-a5", "a.txt", "-a", "b.txt"}, "k");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(
      std::string::npos,
      ran.err.find("***** no page of a.txt is in the range 5-: it is left out of the stack\n"))
      << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** 2 files, 3 sheets: fronts, then backs\n"))
      << ran.err;
}

// Stopped at the second flip of a stack by Ctrl-C: what is on paper, the
// backs of the stack in hand, then the rest; run in turn, they make the
// whole job.
class StopAtTerminal : public testing::WithScheduler<testing::Terminal> {};

TEST_F(StopAtTerminal, StopAtAFlipOfAStackSaysTheCommandsForTheRest) {
  const std::string queue = add_queue();
  dir.write("m1", lettered('A', 5));
  dir.write("m2", lettered('B', 4));
  start({"-c", "-k2", "--one-flip", "m1", "m2"}, false, "", scheduler().env());
  ASSERT_TRUE(wait_for("***** m1 sheets 1-2: switch printer")) << seen;
  type("k");
  ASSERT_TRUE(wait_for("***** m1 sheet 3 and m2 sheet 1: switch printer")) << seen;
  type("\x03");
  EXPECT_EQ(128 + SIGINT, finish()) << seen;
  EXPECT_NE(std::string::npos,
            seen.find("***** m1 sheets 1-2 were printed; m1 sheet 3 and m2 sheet 1 were printed "
                      "on their fronts only\r\n"))
      << seen;
  EXPECT_NE(std::string::npos,
            seen.find("***** to print the rest, put m1 sheet 3 and m2 sheet 1 back in for their "
                      "backs: flipwise -c -k2 -eb --one-flip -a5-6 m1 -a1-2 m2\r\n"))
      << seen;
  EXPECT_NE(std::string::npos, seen.find("***** then: flipwise -c -k2 -a3- m2\r\n")) << seen;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 3));
  // The operator puts the stack back in and runs them.
  const auto run = [&](const std::vector<std::string>& arguments, const std::string& keys) {
    return testing::run_flipwise(arguments, keys, dir.path(), scheduler().env()).status;
  };
  ASSERT_EQ(0, run({"-c", "-k2", "-eb", "--one-flip", "-a5-6", "m1", "-a1-2", "m2"}, ""));
  ASSERT_EQ(0, run({"-c", "-k2", "-a3-", "m2"}, "k"));
  std::vector<testing::PrinterJob> jobs;
  for (const auto& job : scheduler().captured(queue))
    jobs.push_back({job.title.find("(backs") != std::string::npos, job.bytes});
  EXPECT_EQ(
      "", wrong_paper(jobs,
                      {{{5, 1, std::nullopt, 1}, {4, 1, std::nullopt, 1}}, true, true, false, 2}));
}

// At a terminal, a sheet of the stack's second file is printed again: the
// number names a sheet of each file, so the run asks which; the operator
// is told to put the new sheet in the place of the spoiled one.
TEST_F(StopAtTerminal, ASheetOfALaterFileOfAStackIsPrintedAgain) {
  const std::string queue = add_queue();
  dir.write("d1.txt", "D1\n");
  dir.write("b2.txt", "B1\n\fB2\n");
  start({"--one-flip", "d1.txt", "b2.txt"}, false, "", scheduler().env());
  for (int file = 0; file < 2; ++file) {
    ASSERT_TRUE(wait_for(testing::format_prompt, seen.size())) << seen;
    type("y");
    ASSERT_TRUE(wait_for(testing::init_prompt, seen.size())) << seen;
    type("\r");
  }
  const std::string question = "the sheets to print again (e.g. ";
  ASSERT_TRUE(wait_for(question)) << seen;
  type("2\r");
  ASSERT_TRUE(wait_for("***** the sheets printed are d1.txt sheet 1 and b2.txt sheet 1")) << seen;
  ASSERT_TRUE(wait_for(question, seen.find("the sheets printed are"))) << seen;
  type("1\r");
  ASSERT_TRUE(wait_for("***** of which: (1) d1.txt sheet 1 (2) b2.txt sheet 1 ?")) << seen;
  type("2");
  ASSERT_TRUE(wait_for("***** put the new b2.txt sheet 1 in the place of the spoiled one")) << seen;
  ASSERT_TRUE(wait_for(testing::flip_prompt)) << seen;
  type("k");
  ASSERT_TRUE(wait_for(question, seen.find(testing::flip_prompt))) << seen;
  type("\r");
  EXPECT_EQ(0, finish()) << seen;
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(3u, jobs.size());
  EXPECT_EQ("d1.txt and b2.txt (fronts, b2.txt sheet 1 again)", jobs[1].title);
  EXPECT_EQ("", testing::wrong_sheets(
                    [&] {
                      testing::Tray tray;
                      tray.print(testing::sides_of(jobs[1].bytes));
                      tray.empty_tray();
                      return tray;
                    }(),
                    {{{1, 0, 1}, std::nullopt}}, false));
}

// A printer that fails after the first batch of a stack: the rest is the
// files not printed, here the last one whole.
TEST_F(Printing, FailedBatchOfAStackSaysTheRestOfEveryFile) {
  testing::Printer printer;
  printer.fails_after = 2;
  const std::string queue = add_queue(printer);
  dir.write("a3.txt", lettered('A', 3));
  dir.write("b2.txt", lettered('B', 2));
  dir.write("c5.txt", lettered('C', 5));
  const testing::Ran ran =
      print({"-c", "--one-flip", "-k3", "a3.txt", "b2.txt", "c5.txt"}, std::string(10, 'k'));
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** to print the rest: flipwise -c -k3 c5.txt\n"))
      << ran.err;
}

// Without batches a stack's failed backs still say what prints the rest.
TEST_F(Printing, FailedBacksOfAStackSayTheBacksInHand) {
  testing::Printer printer;
  printer.fails_after = 1;
  const std::string queue = add_queue(printer);
  dir.write("A.txt", "A1\n\fA2\n\fA3\n");
  const testing::Ran ran = print({"-c", "--one-flip", "A.txt", "b.txt"}, "k");
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_NE(std::string::npos,
            ran.err.find("back in for their backs: flipwise -c -eb --one-flip -a1-4 A.txt -a1-2 "
                         "b.txt\n"))
      << ran.err;
}

}  // namespace
}  // namespace flipwise
