// Printing through a private CUPS scheduler, the way a user prints.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "pdf.h"
#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::printed;
using testing::Printer;
using testing::Printing;
using testing::same_bytes;
using testing::sheet_end;

const std::string fronts_of_three =
    printed(5, "one") + sheet_end(5) + printed(5, "three") + sheet_end(5);
const std::string backs_of_three = printed(3, "two") + sheet_end(3);

TEST_F(Printing, FrontsAndBacksAreTwoRawJobsTitledBySide) {
  const std::string queue = add_queue();
  // An lp on PATH would say if it were run: it must not be.
  mkdir(dir.file("bin").c_str(), 0755);
  dir.write("bin/lp", "#!/bin/sh\ntouch \"$0.ran\"\n", 0755);
  testing::Ran ran =
      print({"-c", "three.txt"}, "k", {"PATH=" + dir.file("bin") + ":/usr/bin:/bin"});
  EXPECT_NE(0, access(dir.file("bin/lp.ran").c_str(), F_OK));
  EXPECT_EQ(0, ran.status) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(2u, jobs.size());
  EXPECT_TRUE(same_bytes(fronts_of_three, jobs[0].bytes));
  EXPECT_TRUE(same_bytes(backs_of_three, jobs[1].bytes));
  EXPECT_EQ("application/vnd.cups-raw", jobs[0].type);
  EXPECT_EQ("three.txt (fronts)", jobs[0].title);
  EXPECT_EQ("three.txt (backs)", jobs[1].title);
  // The flip is asked for once the fronts are printed, and the job ends once
  // the backs are.
  const std::size_t fronts_printed = ran.err.find(", the fronts of three.txt, is printed\n");
  const std::size_t flip = ran.err.find("***** 3 pages-OK switch printer");
  const std::size_t backs_printed = ran.err.find(", the backs of three.txt, is printed\n");
  EXPECT_NE(std::string::npos,
            ran.err.find("***** the fronts of three.txt are job " + queue + "-"));
  EXPECT_LT(fronts_printed, flip) << ran.err;
  EXPECT_LT(flip, backs_printed) << ran.err;
  EXPECT_TRUE(ran.err.ends_with(" is printed\n")) << ran.err;
}

// -Pqueue, the habit of other tools, is a page length of 0: refused, with a
// word on how to choose the printer, and nothing printed.
TEST_F(Printing, PageLengthNamingAQueuePointsAtSp) {
  const std::string queue = add_queue();
  testing::Ran ran = print({"-c", "-P" + queue, "three.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ(
      "***** page length 0 cannot be printed: -p takes a number of lines from 1\n"
      "***** to choose the printer, use -sp<queue>\n"
      "***** nothing of three.txt was printed\n",
      ran.err);
  EXPECT_EQ("", scheduler().command("lpstat -W all -o " + queue));
}

// Rendered pages go to the queue as PDF, a document for each part, on the
// queue's own paper.
TEST_F(Printing, RenderedPagesAreTwoPdfJobsOnTheQueuesPaper) {
  if (!testing::poppler_missing().empty()) GTEST_SKIP() << testing::poppler_missing();
  Printer printer;
  printer.media = "na_letter_8.5x11in";
  const std::string queue = add_queue(printer);
  testing::Ran ran = print({"-c", "-mpdf", "three.txt"}, "k", {"PAPERSIZE=a4"});
  EXPECT_EQ(0, ran.status) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(2u, jobs.size());
  const int pages[] = {2, 1};
  for (std::size_t j = 0; j < 2; ++j) {
    EXPECT_EQ("application/pdf", jobs[j].type);
    dir.write("job.pdf", jobs[j].bytes);
    const testing::PdfInfo info = testing::pdf_info(dir.file("job.pdf"));
    EXPECT_EQ(pages[j], info.pages) << "job " << j;
    EXPECT_NEAR(612, info.width, 0.01);
    EXPECT_NEAR(792, info.height, 0.01);
  }
  EXPECT_EQ("three.txt (backs)", jobs[1].title);
}

// A job's title shows the control characters of the file's name as ?, as
// the info line does: the scheduler would call the job "Untitled".
TEST_F(Printing, JobTitlesShowControlCharactersAsQuestionMarks) {
  const std::string queue = add_queue();
  dir.write("tab\tand\x1b.txt", "a\n");
  ASSERT_EQ(0, print({"-c", "-ef", "tab\tand\x1b.txt"}).status);
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 1));
  EXPECT_EQ("tab?and?.txt (fronts)", scheduler().captured(queue)[0].title);
}

// Each job names the paper its pages are drawn for, so that the printer
// neither shrinks them to another nor asks for paper not loaded: -z, which
// wins over the queue's own, and the queue's own over the system's.
TEST_F(Printing, JobsNameThePaperTheirPagesAreDrawnFor) {
  if (!testing::poppler_missing().empty()) GTEST_SKIP() << testing::poppler_missing();
  Printer printer;
  printer.media = "na_letter_8.5x11in";
  const std::string queue = add_queue(printer);
  const struct {
    const char* paper;
    const char* media;
    double width, height;
    std::string said;
  } cases[] = {
      {"-za4", "iso_a4_210x297mm", 595.28, 841.89, "on A4:"},
      {"-za4l", "iso_a4_210x297mm", 841.89, 595.28, "on A4 turned:"},
      {"-zlegal", "na_legal_8.5x14in", 612, 1008, "on Legal:"},
      {"-z", "na_letter_8.5x11in", 612, 792,
       ("on Letter, the paper of printer " + queue + ":").c_str()},
  };
  std::size_t printed = 0;
  for (const auto& c : cases) {
    testing::Ran ran = print({"-c", "-mpdf", c.paper, "-ef", "three.txt"}, "", {"PAPERSIZE=a5"});
    EXPECT_EQ(0, ran.status) << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("***** PDF pages " + c.said)) << c.paper << "\n"
                                                                            << ran.err;
    ASSERT_TRUE(scheduler().wait_for_jobs(queue, ++printed));
    const testing::PrivateScheduler::Captured job = scheduler().captured(queue).back();
    EXPECT_NE(std::string::npos,
              (" " + job.options + " ").find(std::string(" media=") + c.media + " "))
        << c.paper << ": " << job.options;
    dir.write("job.pdf", job.bytes);
    const testing::PdfInfo info = testing::pdf_info(dir.file("job.pdf"));
    EXPECT_NEAR(c.width, info.width, 0.01) << c.paper;
    EXPECT_NEAR(c.height, info.height, 0.01) << c.paper;
  }
}

// A printer that does not take the paper asked for is said before anything
// prints, with the paper it does take.
TEST_F(Printing, PaperThePrinterCannotTakeIsRefused) {
  if (!testing::poppler_missing().empty()) GTEST_SKIP() << testing::poppler_missing();
  Printer printer;
  printer.sizes = {"Letter", "Legal"};
  const std::string queue = add_queue(printer);
  testing::Ran ran = print({"-c", "-mpdf", "-za4", "three.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_TRUE(ran.err.ends_with("***** printer " + queue +
                                " takes no A4 paper: it takes Letter, Legal (-z names the paper)\n"
                                "***** nothing of three.txt was printed\n"))
      << ran.err;
  EXPECT_EQ("", scheduler().command("lpstat -W all -o " + queue));
  // Its own paper it takes.
  ran = print({"-c", "-mpdf", "-ef", "three.txt"});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos,
            ran.err.find("***** PDF pages on Letter, the paper of printer " + queue))
      << ran.err;
}

// A booklet printed by hand: its fronts, the flip, its backs, each a job
// of PDF pages on the sheets turned, two pages to a page; 52 pages in
// signatures of 4 sheets, with a tray of 8, in two batches that end where
// a signature does.
TEST_F(Printing, BookletsAreJobsOfTheirSheets) {
  if (!testing::poppler_missing().empty()) GTEST_SKIP() << testing::poppler_missing();
  const std::string queue = add_queue();
  const auto pages = [this](int count) {
    std::string text;
    for (int page = 1; page <= count; ++page) text += "A" + std::to_string(page) + "\n\f";
    dir.write("booklet.txt", text);
  };
  const struct {
    int pages;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, int>> jobs;  // titles and PDF pages (sheets)
  } cases[] = {
      {13, {}, {{"booklet.txt (fronts)", 4}, {"booklet.txt (backs)", 4}}},
      {52,
       {"--booklet=4", "-k8"},
       {{"booklet.txt (fronts, sheets 1-8)", 8},
        {"booklet.txt (backs, sheets 1-8)", 8},
        {"booklet.txt (fronts, sheets 9-13)", 5},
        {"booklet.txt (backs, sheets 9-13)", 5}}},
  };
  std::size_t printed = 0;
  for (const auto& c : cases) {
    pages(c.pages);
    std::vector<std::string> options = {"-c", "-mpdf", "--booklet", "-za4"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    options.push_back("booklet.txt");
    const testing::Ran ran = print(options, std::string(8, 'k'));
    ASSERT_EQ(0, ran.status) << ran.err;
    EXPECT_NE(std::string::npos,
              ran.err.find("***** a booklet: the whole stack goes back in, as it came out\n"))
        << ran.err;
    printed += c.jobs.size();
    ASSERT_TRUE(scheduler().wait_for_jobs(queue, printed));
    const auto jobs = scheduler().captured(queue);
    ASSERT_EQ(printed, jobs.size());
    for (std::size_t j = 0; j < c.jobs.size(); ++j) {
      const auto& job = jobs[printed - c.jobs.size() + j];
      EXPECT_EQ(c.jobs[j].first, job.title);
      dir.write("job.pdf", job.bytes);
      const testing::PdfInfo info = testing::pdf_info(dir.file("job.pdf"));
      EXPECT_EQ(c.jobs[j].second, info.pages) << job.title;
      EXPECT_NEAR(841.89, info.width, 0.01) << job.title;
      EXPECT_NE(std::string::npos, (" " + job.options + " ").find(" media=iso_a4_210x297mm "))
          << job.options;
    }
  }
}

// A driverless printer takes PDF, not text: the raw stream is said to be
// likely to print nothing, before any question; rendered, both parts reach
// the printer as PDF.
TEST_F(Printing, DriverlessPrinterGetsBothPartsAsPdf) {
  if (!testing::poppler_missing().empty()) GTEST_SKIP() << testing::poppler_missing();
  testing::DriverlessPrinter printer;
  if (!printer.skip_reason.empty()) GTEST_SKIP() << printer.skip_reason;
  ASSERT_TRUE(scheduler().add_driverless_queue("eve", printer.uri()));
  testing::Ran raw = print({"-speve", "three.txt"}, "n");
  EXPECT_EQ(1, raw.status);
  const std::string hint =
      "***** printer eve may print no plain text: -mpdf renders the pages for it\n";
  EXPECT_NE(std::string::npos, raw.err.find(hint)) << raw.err;
  EXPECT_LT(raw.err.find(hint), raw.err.find("(Y)es ?"));
  testing::Ran pdf = print({"-c", "-mpdf", "-speve", "three.txt"}, "k", {"PAPERSIZE=a4"});
  EXPECT_EQ(0, pdf.status) << pdf.err;
  EXPECT_EQ(std::string::npos, pdf.err.find("may print no plain text"));
  ASSERT_TRUE(printer.wait_for_files(2));
  const auto files = printer.printed_files();
  EXPECT_EQ(2, testing::pdf_info(files[0]).pages);
  EXPECT_EQ(1, testing::pdf_info(files[1]).pages);
  // Sent all the same, the text is refused by the printer: the scheduler
  // calls the job completed with no sheet printed, and the run says it is
  // not printed, and sends no backs. (Last: the emulator keeps the job it
  // refused the document of, and prints nothing after it.)
  testing::Ran refused = print({"-c", "-speve", "three.txt"}, "k");
  EXPECT_EQ(2, refused.status) << refused.err;
  EXPECT_NE(std::string::npos, refused.err.find(", the fronts of three.txt, was not printed: "))
      << refused.err;
  EXPECT_TRUE(refused.err.ends_with("***** nothing of three.txt was printed\n")) << refused.err;
  EXPECT_EQ(std::string::npos, refused.err.find("the backs of three.txt are job")) << refused.err;
}

// Copies that would not fit among the temporary files are refused before
// anything is written there, with both figures. A tiny file system of its
// own stands for the full disk.
TEST_F(Printing, CopiesThatDoNotFitAreRefusedAtOnce) {
  std::string why;
  const std::string mounts = testing::mount_namespace(why);
  if (mounts.empty()) GTEST_SKIP() << "a tiny file system cannot be mounted here: " << why;
  const std::string queue = add_queue();
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "a line of the long report, number " + std::to_string(i) + "\n";
  dir.write("long.txt", text);
  testing::Invocation how;
  how.directory = dir.path();
  how.env = scheduler().env();
  how.script = "mkdir -p small && " + mounts +
               " sh -c 'mount -t tmpfs -o size=4m none small && "
               "TMPDIR=$PWD/small \"$FLIPWISE\" -c -n32767 long.txt'";
  const testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find(" free, and this job keeps about ")) << ran.err;
  EXPECT_TRUE(ran.err.ends_with("***** nothing of long.txt was printed\n")) << ran.err;
  EXPECT_EQ("", scheduler().command("lpstat -W all -o " + queue));
}

// A printer that takes PCL prints plain text too: no hint for it.
TEST_F(Printing, DriverlessPrinterOfPclGetsNoHint) {
  testing::DriverlessPrinter printer("application/pdf,application/vnd.hp-pcl");
  if (!printer.skip_reason.empty()) GTEST_SKIP() << printer.skip_reason;
  ASSERT_TRUE(scheduler().add_driverless_queue("pcl", printer.uri()));
  testing::Ran raw = print({"-sppcl", "three.txt"}, "n");
  EXPECT_EQ(1, raw.status) << raw.err;
  EXPECT_EQ(std::string::npos, raw.err.find("may print no plain text")) << raw.err;
}

// A printer only found on the network (DNS-SD), which the scheduler has no
// queue for yet: the run has one set up, or says that none was, within its
// time limit; it never calls a raw job to it printed.
TEST_F(Printing, PrinterFoundOnTheNetworkIsSetUpOrSaidInTime) {
  testing::DriverlessPrinter printer;
  if (!printer.skip_reason.empty()) GTEST_SKIP() << printer.skip_reason;
  // A scheduler of its own, started once the printer's bus is there.
  testing::PrivateScheduler network;
  if (!network.skip_reason.empty()) GTEST_SKIP() << network.skip_reason;
  const std::string name = printer.network_name();
  for (int i = 0; i < 100 && network.command("lpstat -e").find(name) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(std::string::npos, network.command("lpstat -e").find(name))
      << "DNS-SD does not list the printer: " << network.command("lpstat -e");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> env = network.env();
  env.push_back("FLIPWISE_SPOOL_TIMEOUT=3");
  testing::Ran raw = flipwise({"-c", "-ef", "-sp" + name, "three.txt"}, "", env);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3 + 3)
      << raw.err;
  EXPECT_EQ(2, raw.status) << raw.err;
  EXPECT_EQ(std::string::npos, raw.err.find("is printed")) << raw.err;
  const bool no_queue = raw.err.find("***** printer " + name +
                                     " was found on the network, but "
                                     "the print scheduler ") != std::string::npos;
  const bool refused = raw.err.find("was not printed") != std::string::npos ||
                       raw.err.find("may print no plain text") != std::string::npos;
  EXPECT_TRUE(no_queue || refused) << raw.err;
}

struct OneFlipCase {
  const char* name;
  std::vector<std::string> options;
  // Each physical sheet: its front page and its back page ("" for none), in
  // the order the fronts print.
  std::vector<std::pair<std::string, std::string>> sheets;
  bool reverse = false;
};

void PrintTo(const OneFlipCase& c, std::ostream* os) { *os << c.name; }

class OneFlip : public Printing, public ::testing::WithParamInterface<OneFlipCase> {};

// Files of 3, 1 and 2 pages with one flip: one fronts job, each file on
// sheets of its own, and one backs job whose pages fall on the right
// sheets, checked sheet by sheet: a blank back where a file's last sheet has
// none and backs follow.
TEST_P(OneFlip, PrintsEveryFileWithOneFlip) {
  const OneFlipCase& c = GetParam();
  const std::string queue = add_queue();
  dir.write("A.txt", "A1\n\fA2\n\fA3\n");
  dir.write("B.txt", "B1\n");
  dir.write("C.txt", "C1\n\fC2\n");
  std::vector<std::string> arguments = {"-c", "--one-flip"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {"A.txt", "B.txt", "C.txt"});
  const testing::Ran ran = print(arguments, "k");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** 3 files, 4 sheets: fronts, then backs\n"))
      << ran.err;
  EXPECT_EQ(1u, testing::count_of(ran.err, "THEN press a key")) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ("A.txt, B.txt and C.txt (fronts)", jobs[0].title);
  EXPECT_EQ("A.txt, B.txt and C.txt (backs)", jobs[1].title);
  const auto side = [](const std::string& page, int margin) {
    return page.empty() ? std::string("\r\f") : printed(margin, page) + sheet_end(margin);
  };
  std::string fronts;
  std::vector<std::string> backs;
  for (const auto& [front, back] : c.sheets) {
    fronts += side(front, 5);
    backs.push_back(side(back, 3));
  }
  if (c.reverse) std::reverse(backs.begin(), backs.end());
  while (!backs.empty() && backs.back() == "\r\f") backs.pop_back();
  std::string all_backs;
  for (const std::string& back : backs) all_backs += back;
  EXPECT_TRUE(same_bytes(fronts, jobs[0].bytes));
  EXPECT_TRUE(same_bytes(all_backs, jobs[1].bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OneFlip,
    ::testing::Values(
        OneFlipCase{"InPageOrder", {}, {{"A1", "A2"}, {"A3", ""}, {"B1", ""}, {"C1", "C2"}}},
        OneFlipCase{
            "LastPageFirst", {"-er"}, {{"A1", "A2"}, {"A3", ""}, {"B1", ""}, {"C1", "C2"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be printed is left out of the stack, said so, and the
// others print with their one flip.
TEST_F(Printing, OneFlipLeavesOutAFileItCannotPrint) {
  const std::string queue = add_queue();
  dir.write("A.txt", "A1\n\fA2\n");
  const testing::Ran ran = print({"-c", "--one-flip", "A.txt", "gone.txt", "a.txt"}, "k");
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(" ***** error opening gone.txt\n")) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** 2 files, 2 sheets")) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  EXPECT_EQ(printed(5, "A1") + sheet_end(5) + printed(5, "a") + sheet_end(5),
            scheduler().captured(queue)[0].bytes);
}

// Copies are still two jobs: all the fronts, then all the backs.
TEST_F(Printing, CopiesAreTwoJobs) {
  const std::string queue = add_queue();
  ASSERT_EQ(0, print({"-c", "-n3", "three.txt"}, "k").status);
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 2));
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ(fronts_of_three + fronts_of_three + fronts_of_three, jobs[0].bytes);
  // Page 3's sheet has no back: a blank one between the copies.
  EXPECT_EQ(backs_of_three + "\r\f" + backs_of_three + "\r\f" + backs_of_three, jobs[1].bytes);
}

// A printer line applies to the jobs to its queue, after the options lines
// and before the command line's options.
TEST_F(Printing, PrinterLinesApplyToTheirQueue) {
  const std::string matched = add_queue({"lined"}, false), other = add_queue({"unlined"}, false);
  dir.write("config", "options -l7\nprinter LINED -l9\n");
  const std::vector<std::string> env = {"FLIPWISE_CONFIG=" + dir.file("config")};
  ASSERT_EQ(0, print({"-c", "-splined", "a.txt", "-spunlined", "a.txt"}, "kk", env).status);
  ASSERT_EQ(0, print({"-c", "-splined", "-l2", "a.txt"}, "k", env).status);
  ASSERT_TRUE(scheduler().wait_for_jobs(matched, 2));
  ASSERT_TRUE(scheduler().wait_for_jobs(other, 1));
  EXPECT_EQ(printed(9, "a") + sheet_end(9), scheduler().captured(matched)[0].bytes);
  EXPECT_EQ(printed(2, "a") + sheet_end(2), scheduler().captured(matched)[1].bytes);
  EXPECT_EQ(printed(7, "a") + sheet_end(7), scheduler().captured(other)[0].bytes);
}

TEST_F(Printing, AQueueByNameAndABareSpForTheDefault) {
  const std::string default_queue = add_queue();
  const std::string named = add_queue({"Laser_2"}, false);
  testing::Ran ran = print({"-c", "-spLaser_2", "a.txt", "-sp", "b.txt"}, "kk");
  EXPECT_EQ(0, ran.status) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(named, 1));
  ASSERT_TRUE(scheduler().wait_for_jobs(default_queue, 1));
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), scheduler().captured(named)[0].bytes));
  EXPECT_TRUE(
      same_bytes(printed(5, "b") + sheet_end(5), scheduler().captured(default_queue)[0].bytes));
}

TEST_F(Printing, PrnIsThePrinterAndNothingPrintedMakesNoJob) {
  const std::string queue = add_queue();
  dir.write("empty.txt", "");
  testing::Ran ran = print({"-c", "-sfPRN", "empty.txt", "a.txt"});
  EXPECT_EQ(0, ran.status) << ran.err;
  ASSERT_TRUE(scheduler().wait_for_jobs(queue, 1));
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("a.txt (fronts)", jobs[0].title);
}

// A queue that takes no jobs refuses the fronts: nothing is printed and no
// flip is asked for; one that stops taking them at the flip refuses the
// backs, and the fronts are said to be printed.
TEST_F(Printing, RefusedJobsAreSaidWithWhatWasPrinted) {
  const std::string queue = add_queue();
  scheduler().command("cupsreject " + queue);
  testing::Ran refused = print({"-c", "three.txt"}, "k");
  EXPECT_EQ(2, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("***** the print scheduler refused the job: "))
      << refused.err;
  EXPECT_TRUE(refused.err.ends_with("***** nothing of three.txt was printed\n")) << refused.err;
  EXPECT_EQ(std::string::npos, refused.err.find("pages-OK"));

  scheduler().command("cupsaccept " + queue);
  testing::Invocation how;
  how.arguments = {"-c", "three.txt"};
  how.directory = dir.path();
  how.env = scheduler().env();
  how.cue = "THEN press a key\n";
  how.on_cue = [&] { scheduler().command("cupsreject " + queue); };
  how.keys = "k";
  testing::Ran backs = testing::run_flipwise(how);
  EXPECT_EQ(2, backs.status);
  EXPECT_TRUE(
      backs.err.ends_with("***** the fronts of three.txt were printed; the backs were not\n"))
      << backs.err;
  EXPECT_EQ(1u, scheduler().captured(queue).size());
}

// Each send and each recv of a run that prints, failed in turn (the
// scheduler's connection reset): no job that is not a whole side is
// printed, a run says status 0 only when both sides are, a failed one says
// why, and no run waits much past its time limit.
TEST_F(Printing, EverySocketCallFailingInTurnPrintsNoSideInPart) {
  const std::string queue = add_queue();
  std::string text;
  for (int line = 1; line <= 4000; ++line)
    text += "a line of the big file, number " + std::to_string(line) + "\n";
  dir.write("big.txt", text);  // a document of several blocks
  const std::string fronts = flipwise({"-c", "-ef", "-ss", "big.txt"}).out,
                    backs = flipwise({"-c", "-eb", "-ss", "big.txt"}).out;
  // No run waits longer than the time limit, a look, and room for a loaded
  // machine; every message has the cause of the call that failed.
  const auto run = [&](const std::string& fault) {
    const auto start = std::chrono::steady_clock::now();
    testing::Ran ran = print({"-c", "big.txt"}, "k",
                             {std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM, fault,
                              "SOCKET_CALLS=" + dir.file("calls"), "FLIPWISE_SPOOL_TIMEOUT=2"});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              2 + 2 + 4)
        << fault << ": " << ran.err;
    for (const char* false_cause : {"No such file or directory", "Invalid argument",
                                    "was aborted by the printer", "no default printer"})
      EXPECT_EQ(std::string::npos, ran.err.find(false_cause)) << fault << ": " << ran.err;
    return ran;
  };
  ASSERT_EQ(0, run("FAIL_SEND=0").status);
  long sends = 0, recvs = 0;
  std::istringstream(dir.read("calls")) >> sends >> recvs;
  ASSERT_GT(sends, 3);
  std::size_t seen = scheduler().captured(queue).size();
  // Every send (the hand-off is most of them); the recvs, thousands of them
  // (headers are read a few bytes at a time), the first ones and then at
  // even steps to the last.
  std::vector<std::string> faults;
  for (long call = 1; call <= sends; ++call) faults.push_back("FAIL_SEND=" + std::to_string(call));
  for (long call = 1; call <= recvs; call += call < 40 ? 1 : recvs / 40)
    faults.push_back("FAIL_RECV=" + std::to_string(call));
  faults.push_back("FAIL_RECV=" + std::to_string(recvs));
  {
    for (const std::string& fault : faults) {
      const testing::Ran ran = run(fault);
      scheduler().command("cancel -a " + queue);
      const auto jobs = scheduler().captured(queue);
      for (std::size_t j = seen; j < jobs.size(); ++j) {
        EXPECT_TRUE(jobs[j].bytes == fronts || jobs[j].bytes == backs)
            << fault << ": a job of " << jobs[j].bytes.size() << " bytes\n"
            << ran.err;
      }
      if (ran.status == 0) {
        EXPECT_EQ(seen + 2, jobs.size()) << fault << ": " << ran.err;
      } else {
        // The last word is what was printed.
        const std::size_t last = ran.err.rfind("***** ");
        const std::string end = last == std::string::npos ? "" : ran.err.substr(last);
        EXPECT_TRUE(end.find(" was printed") != std::string::npos ||
                    end.find(" were printed") != std::string::npos ||
                    end.find(" is not known") != std::string::npos)
            << fault << ": " << ran.err;
      }
      seen = jobs.size();
    }
  }
}

struct QueueCase {
  const char* name;
  std::vector<std::string> options;  // before the file
  std::string said;                  // what is said, up to the list of queues
  std::vector<std::string> queues;   // the list's queues of this scheduler
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

// The queues a refusal lists ("...; the queues here are: a, b").
std::vector<std::string> listed_queues(const std::string& line) {
  const std::string mark = "; the queues here are: ";
  const std::size_t at = line.find(mark);
  std::vector<std::string> names;
  if (at == std::string::npos) return names;
  std::stringstream list(line.substr(at + mark.size()));
  for (std::string name; std::getline(list, name, ',');)
    names.push_back(name.substr(name.find_first_not_of(' ')));
  return names;
}

class NoQueue : public Printing, public ::testing::WithParamInterface<QueueCase> {};

// A printer that is not there is said before anything is read or asked,
// with the queues there are, and no job is tried. The list may also name
// printers found on the network (another test's, say): only this
// scheduler's queues are checked.
TEST_P(NoQueue, IsSaidBeforeTheQuestions) {
  testing::PrivateScheduler own;  // a scheduler of its own, with no default set
  own.add_queue({"capq"});
  own.add_queue({"eve"});
  testing::PrivateScheduler empty;
  std::vector<std::string> env = own.env();
  const bool none_set_up = std::string(GetParam().name) == "NoneSetUp";
  if (none_set_up) env = empty.env();
  std::vector<std::string> arguments = GetParam().options;
  arguments.insert(arguments.end(), {"three.txt", "a.txt"});
  testing::Ran ran = flipwise(arguments, "y\ny\n", env);
  EXPECT_EQ(2, ran.status);
  // Said once for each file, the same each time.
  const std::size_t end = ran.err.find('\n');
  ASSERT_NE(std::string::npos, end) << ran.err;
  const std::string line = ran.err.substr(0, end + 1);
  EXPECT_EQ(line + "***** nothing of three.txt was printed\n" + line +
                "***** nothing of a.txt was printed\n",
            ran.err);
  std::vector<std::string> listed = listed_queues(line.substr(0, end));
  if (none_set_up && !listed.empty()) {
    // Network printers only: the refusal names the queue asked for.
    EXPECT_TRUE(line.starts_with("***** there is no printer queue named nope;")) << line;
    for (const char* queue : {"capq", "eve"})
      EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), queue)) << line;
    return;
  }
  EXPECT_TRUE(line.starts_with(GetParam().said)) << line;
  for (const std::string& queue : GetParam().queues)
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), queue)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Queues, NoQueue,
    ::testing::Values(QueueCase{"NoDefault",
                                {},
                                "***** no default printer: name one with -sp<queue>; the queues "
                                "here are: ",
                                {"capq", "eve"}},
                      QueueCase{"Unknown",
                                {"-spnope"},
                                "***** there is no printer queue named nope; the queues here are: ",
                                {"capq", "eve"}},
                      QueueCase{
                          "NoneSetUp", {"-spnope"}, "***** no printer queue is set up here\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Printing, SchedulerThatCannotBeReachedIsSaidBeforeTheQuestions) {
  testing::Ran ran = flipwise({"three.txt"}, "y\n", {"CUPS_SERVER=" + dir.file("none.sock")});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("***** the print scheduler cannot be reached: " + dir.file("none.sock") +
                ": No such file or directory\n"
                "***** without one, -ss prints to standard output and -sf<file> into a file;\n"
                "***** to print on paper, install CUPS (the Debian package cups)\n"
                "***** nothing of three.txt was printed\n",
            ran.err);
}

// The scheduler is looked up once a run: one that could not be asked for
// the first file is not asked again for the next, which would print it
// while the first did not. Every read fails until the first lookup has
// given up; then they would not.
TEST_F(Printing, SchedulerIsLookedUpOnceARun) {
  const std::string queue = add_queue();
  const std::string failing = dir.file("recvs-fail");
  dir.write("recvs-fail", "");
  testing::Invocation how;
  how.arguments = {"-c", "three.txt", "a.txt"};
  how.directory = dir.path();
  how.env = scheduler().env();
  for (const std::string& more :
       {std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM, "FAIL_RECVS_WHILE=" + failing,
        std::string("FLIPWISE_SPOOL_TIMEOUT=1")})
    how.env.push_back(more);
  how.cue = "cannot be reached";
  how.on_cue = [&failing] { std::remove(failing.c_str()); };
  how.keys = "kk";
  const testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status);
  const std::size_t end = ran.err.find('\n');
  ASSERT_NE(std::string::npos, end) << ran.err;
  const std::string line = ran.err.substr(0, end + 1);
  EXPECT_TRUE(line.starts_with("***** the print scheduler cannot be reached: ")) << line;
  // How to print with no scheduler is said once, after the first.
  const std::size_t hint_end = ran.err.find('\n', ran.err.find('\n', end + 1) + 1);
  const std::string hint = ran.err.substr(end + 1, hint_end - end);
  EXPECT_TRUE(hint.starts_with("***** without one, -ss prints")) << ran.err;
  EXPECT_EQ(line + hint + "***** nothing of three.txt was printed\n" + line +
                "***** nothing of a.txt was printed\n",
            ran.err);
  EXPECT_TRUE(scheduler().captured(queue).empty());
}

// A local socket that takes connections and does nothing with them until
// the test says; -1 when it cannot be made.
int listening_socket(const std::string& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// Something that answers where the scheduler should be, but not in IPP (a
// web server), is said to be no scheduler, not a scheduler with no queue.
TEST_F(Printing, WebServerIsNoScheduler) {
  const std::string path = dir.file("web.sock");
  const int listener = listening_socket(path);
  ASSERT_LE(0, listener);
  std::thread web([listener] {
    const int client = accept(listener, nullptr, nullptr);
    char request[4096];
    [[maybe_unused]] ssize_t got = read(client, request, sizeof request);
    const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    [[maybe_unused]] ssize_t sent = write(client, answer.data(), answer.size());
    close(client);
  });
  testing::Ran ran = flipwise({"-c", "three.txt"}, "", {"CUPS_SERVER=" + path});
  web.join();
  close(listener);
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find("what answers there is no print scheduler (HTTP 404"))
      << ran.err;
}

// A scheduler that takes the connection and never answers: the run says so
// once the time set runs out, instead of waiting for ever.
TEST_F(Printing, SchedulerThatDoesNotAnswerRunsOutOfTime) {
  const std::string path = dir.file("silent.sock");
  const int listener = listening_socket(path);
  ASSERT_LE(0, listener);
  testing::Ran ran =
      flipwise({"-c", "three.txt"}, "", {"CUPS_SERVER=" + path, "FLIPWISE_SPOOL_TIMEOUT=1"});
  close(listener);
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("***** the print scheduler " + path +
                " did not answer within 1 s (FLIPWISE_SPOOL_TIMEOUT)\n"
                "***** nothing of three.txt was printed\n",
            ran.err);
}

// A scheduler that stops answering while the fronts are waited for (its
// process stopped): the run gives up once the time limit has passed since
// the first look it did not answer, plus that look, and says the fronts'
// fate is not known. A silent scheduler held a run for about 2 T * T.
TEST_F(Printing, SchedulerStoppedDuringTheWaitCostsOneTimeLimit) {
  const std::string queue = add_queue(testing::Printer{"", 2});
  testing::Invocation how;
  how.arguments = {"-c", "three.txt"};
  how.directory = dir.path();
  how.env = scheduler().env();
  how.env.push_back("FLIPWISE_SPOOL_TIMEOUT=3");
  how.cue = "are job";
  const pid_t cupsd = scheduler().pid();
  how.on_cue = [cupsd] { kill(cupsd, SIGSTOP); };
  const auto start = std::chrono::steady_clock::now();
  const testing::Ran ran = testing::run_flipwise(how);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(cupsd, SIGCONT);
  EXPECT_EQ(2, ran.status) << ran.err;
  // The time limit, one look, and room for a loaded machine.
  EXPECT_LT(elapsed, 3 + 3 + 5) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** what of three.txt is printed is not known"))
      << ran.err;
}

// Under -c nobody can end a wait: a job on a stopped queue is waited for as
// long as the time limit, then left to the printer, its fate not known.
TEST_F(Printing, JobOnAStoppedQueueUnderDashCIsLeftAfterTheTimeLimit) {
  const std::string queue = add_queue();
  scheduler().command("cupsdisable " + queue);
  const auto start = std::chrono::steady_clock::now();
  const testing::Ran ran = print({"-c", "three.txt"}, "k", {"FLIPWISE_SPOOL_TIMEOUT=3"});
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_LT(elapsed, 3 + 5) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find(", the fronts of three.txt, is on a stopped queue "
                                            "after 3 s: it is left to the printer (lpstat -o " +
                                            queue + " shows it)\n"))
      << ran.err;
  EXPECT_NE(
      std::string::npos,
      ran.err.find("***** what of three.txt is printed is not known: lpstat -W all shows job " +
                   queue + "-"))
      << ran.err;
  scheduler().command("cancel -a " + queue);
}

// A parent that ignores SIGCHLD leaves it ignored through exec; the run
// must not care.
TEST_F(Printing, IgnoredChildSignalChangesNothing) {
  const std::string queue = add_queue();
  testing::Invocation how;
  how.script = "trap '' CHLD; exec \"$FLIPWISE\" -c three.txt";
  how.directory = dir.path();
  how.env = scheduler().env();
  how.keys = "k";
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ(2u, scheduler().captured(queue).size());
}

struct FailingCase {
  const char* name;
  std::string policy;
  std::string said;  // the end of what is said
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class FailingPrinter : public Printing, public ::testing::WithParamInterface<FailingCase> {};

// A printer whose backend fails: the job ends with the truth, no backs are
// sent, and no job is left to print later without them.
TEST_P(FailingPrinter, EndsTheJobWithNoBacks) {
  Printer printer;
  printer.fails = true;
  printer.error_policy = GetParam().policy;
  const std::string queue = add_queue(printer);
  testing::Ran ran = print({"-c", "three.txt"}, "k");
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(GetParam().said)) << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("pages-OK"));
  EXPECT_EQ(std::string::npos, ran.err.find("the backs of three.txt are job"));
  EXPECT_EQ("", scheduler().command("lpstat -o " + queue));
}

INSTANTIATE_TEST_SUITE_P(
    Policies, FailingPrinter,
    ::testing::Values(FailingCase{"AbortJob", "abort-job",
                                  ", the fronts of three.txt, was aborted by the printer"},
                      FailingCase{"StopPrinter", "stop-printer",
                                  ", the fronts of three.txt, stopped the printer (the printer "
                                  "broke): it is cancelled\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class SignalMidFronts : public Printing, public ::testing::WithParamInterface<int> {};

// Whatever signal ends the program while the fronts are written, nothing of
// them reaches the scheduler: a part is handed over only when it is whole.
TEST_P(SignalMidFronts, SubmitsNothing) {
  const std::string queue = add_queue();
  const std::string big = testing::numbered_lines(40000);
  dir.write("big.txt", big);
  testing::Invocation how;
  how.arguments = {"-c", "big.txt"};
  how.directory = dir.path();
  how.env = scheduler().env();
  how.env.insert(how.env.end(), {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "PAUSE_AT_FILE_WRITE=5",
                                 "ASAN_OPTIONS=verify_asan_link_order=0"});
  how.cue = "paused\n";
  how.signal_on_cue = GetParam();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(128 + GetParam(), ran.status) << ran.err;
  EXPECT_TRUE(ran.err.ends_with("***** nothing of big.txt was printed\n")) << ran.err;
  EXPECT_EQ("", scheduler().command("lpstat -W all -o " + queue));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidFronts,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A signal as the fronts are handed over: the part is handed over whole,
// then its job is cancelled, and the run says so; nothing is printed.
class SignalAtTheHandOver : public Printing {
 protected:
  // Prints three.txt to `queue` with a SIGTERM as its fronts are handed
  // over: the second file write is the fronts' last.
  testing::Ran signalled(const std::string& queue) {
    testing::Invocation how;
    how.arguments = {"-c", "three.txt"};
    how.directory = dir.path();
    how.env = scheduler().env();
    how.env.insert(how.env.end(), {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "PAUSE_AT_FILE_WRITE=2",
                                   "PAUSE_AFTER=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
    how.cue = "paused\n";
    how.signal_on_cue = SIGTERM;
    testing::Ran ran = testing::run_flipwise(how);
    EXPECT_EQ(128 + SIGTERM, ran.status) << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("***** cancelled job " + queue + "-")) << ran.err;
    EXPECT_TRUE(scheduler().captured(queue).empty());
    return ran;
  }
};

TEST_F(SignalAtTheHandOver, CancelsTheJobItMade) {
  Printer slow;
  slow.seconds_a_sheet = 2;  // still printing when the signal is seen to
  const std::string queue = add_queue(slow);
  const testing::Ran ran = signalled(queue);
  // It was printing when it was cancelled: what is on paper is not known.
  // On a loaded machine the scheduler may not have begun it yet; the job
  // then ends as it is cancelled, and nothing of it was printed.
  const std::string not_known =
      "***** what of three.txt is printed is not known: lpstat -W all shows job " + queue + "-1\n";
  if (scheduler().begun(queue) > 0)
    EXPECT_TRUE(ran.err.ends_with(not_known)) << ran.err;
  else
    EXPECT_TRUE(ran.err.ends_with(not_known) ||
                ran.err.ends_with("***** nothing of three.txt was printed\n"))
        << ran.err;
}

// At a stopped queue the job is cancelled before it is begun: nothing of
// it was printed, and the run says so.
TEST_F(SignalAtTheHandOver, ToAStoppedQueueCancelsTheJobUnprinted) {
  const std::string queue = add_queue();
  scheduler().command("cupsdisable " + queue);
  const testing::Ran ran = signalled(queue);
  EXPECT_TRUE(ran.err.ends_with("***** nothing of three.txt was printed\n")) << ran.err;
  EXPECT_EQ(0u, scheduler().begun(queue));
  EXPECT_EQ("", scheduler().command("lpstat -o " + queue));
}

}  // namespace
}  // namespace flipwise
