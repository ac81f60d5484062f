// Whole runs in awkward surroundings: closed or non-blocking standard
// streams, an output that is the input, a file limit, a terminal as the
// printer, an input that changes under the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::printed;
using testing::Program;
using testing::same_bytes;
using testing::sheet_end;
using testing::three_pages;

struct ShellCase {
  const char* name;
  std::string script;  // run in the scratch folder; $FLIPWISE is the program
  int status;
  std::string file;      // a file to look at afterwards
  std::string contents;  // what it must hold
  std::string message;   // a line standard error must hold, if any
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class Surroundings : public Program, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(Surroundings, HoldTheirGround) {
  const ShellCase& c = GetParam();
  dir.write("in.txt", "one\n\ftwo\n\fthree\n");
  const std::string big = testing::numbered_lines(2000);
  dir.write("big.txt", big);
  testing::Invocation how;
  how.script = c.script;
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(c.status, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(c.contents, dir.read(c.file)));
  if (!c.message.empty()) {
    EXPECT_NE(std::string::npos, ran.err.find(c.message)) << ran.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, Surroundings,
    ::testing::Values(
        // Without the messages on descriptor 2, they would land in the file
        // opened next.
        ShellCase{"ClosedStandardInputAndError", "\"$FLIPWISE\" -c -sfout.prn in.txt <&- 2>&-", 0,
                  "out.prn", three_pages, ""},
        // Pages sent to a closed standard output would be lost: that job is
        // refused, and the next one's output is whole.
        ShellCase{"ClosedStandardOutput", "\"$FLIPWISE\" -c -ss in.txt -sfout.prn in.txt >&-", 2,
                  "out.prn", three_pages, "***** standard output is closed: not printed\n"},
        ShellCase{"StandardOutputAppendsToTheInput", "\"$FLIPWISE\" -c -ss in.txt >> in.txt", 2,
                  "in.txt", "one\n\ftwo\n\fthree\n",
                  "***** standard output is the input file: not printed\n"},
        ShellCase{"StandardOutputOverwritesTheInput",
                  "\"$FLIPWISE\" -c -ss -l1000 in.txt 1<> in.txt", 2, "in.txt",
                  "one\n\ftwo\n\fthree\n",
                  "***** standard output is the input file: not printed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  std::string sides;    // -e option
  std::size_t kept;     // bytes the output keeps: the limit, or none
  std::string printed;  // the line that says what was printed
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public Program, public ::testing::WithParamInterface<LimitCase> {};

// A file size limit (1024 bytes) stops the output: what is there is the
// start of the whole output, and the run says why and what was printed.
// With both sides the holding file meets the limit first.
TEST_P(FileSizeLimit, LeavesTheStartOfTheOutputAndSaysSo) {
  const std::string big = testing::numbered_lines(2000);
  dir.write("big.txt", big);
  ASSERT_EQ(0, flipwise({"-c", GetParam().sides, "-sfwhole.prn", "big.txt"}).status);
  const std::string whole = dir.read("whole.prn");
  testing::Invocation how;
  how.script = "ulimit -f 2; \"$FLIPWISE\" -c " + GetParam().sides + " -sfout.prn big.txt";
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(": File too large\n")) << ran.err;
  EXPECT_TRUE(ran.err.ends_with(GetParam().printed)) << ran.err;
  EXPECT_TRUE(same_bytes(whole.substr(0, GetParam().kept), dir.read("out.prn")));
}

INSTANTIATE_TEST_SUITE_P(
    Sides, FileSizeLimit,
    ::testing::Values(LimitCase{"FrontsOnly", "-ef", 1024,
                                "***** error writing out.prn: File too large\n"
                                "***** the fronts of big.txt were printed only in part\n"},
                      LimitCase{"BothSides", "-e", 0,
                                "***** error writing tmp file: File too large\n"
                                "***** nothing of big.txt was printed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> env;  // how the program is paused, if it is
  std::string early_keys;
  std::string cue;  // the signal comes once standard error shows it
  int signal;
  std::string said;  // the last line
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalAtAnyMoment : public Program, public ::testing::WithParamInterface<SignalCase> {};

// A signal at any point of a job says what of the file was printed.
TEST_P(SignalAtAnyMoment, SaysWhatWasPrinted) {
  const SignalCase& c = GetParam();
  const std::string big = testing::numbered_lines(40000);
  dir.write("big.txt", big);
  testing::Invocation how;
  how.arguments = c.arguments;
  how.directory = dir.path();
  how.env = c.env;
  how.env.insert(how.env.end(),
                 {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0"});
  how.early_keys = c.early_keys;
  how.cue = c.cue;
  how.signal_on_cue = c.signal;
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(128 + c.signal, ran.status) << ran.err;
  EXPECT_TRUE(ran.err.ends_with(c.said)) << ran.err;
}

const std::string nothing_of_big = "***** nothing of big.txt was printed\n";

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalAtAnyMoment,
    ::testing::Values(
        SignalCase{"InTheAnalysis",
                   {"-c", "-ss", "big.txt"},
                   {"PAUSE_AT_FILE_READ=5"},
                   "",
                   "paused\n",
                   SIGTERM,
                   nothing_of_big},
        SignalCase{
            "AtTheFormatQuestion", {"-ss", "big.txt"}, {}, "", "(Y)es ?", SIGINT, nothing_of_big},
        SignalCase{"AtTheInitString",
                   {"-ss", "big.txt"},
                   {},
                   "y",
                   "(N/string<-asis)?",
                   SIGTERM,
                   nothing_of_big},
        SignalCase{"BeforeAnyPageIsOut",
                   {"-c", "-ss", "big.txt"},
                   {"PAUSE_AT_FILE_WRITE=5", "PAUSE_FD=1"},
                   "",
                   "paused\n",
                   SIGTERM,
                   nothing_of_big},
        SignalCase{"WithPagesOnStandardOutput",
                   {"-c", "-ss", "big.txt"},
                   {"PAUSE_AT_FILE_WRITE=5", "PAUSE_FD=1", "PAUSE_AFTER=1"},
                   "",
                   "paused\n",
                   SIGTERM,
                   "***** big.txt was printed only in part to standard output\n"},
        SignalCase{"WithPagesInAFile",
                   {"-c", "-ef", "-sfout.prn", "big.txt"},
                   {"PAUSE_AT_FILE_WRITE=5", "PAUSE_AFTER=1"},
                   "",
                   "paused\n",
                   SIGHUP,
                   "***** big.txt was printed only in part to out.prn\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeptOutput {
  const char* name;
  std::vector<std::string> arguments;  // before -sfout.prn and the input
  std::string input;                   // a name in the scratch folder
  std::string keys;
  std::vector<std::string> env;
  int status;
};

void PrintTo(const KeptOutput& c, std::ostream* os) { *os << c.name; }

class OutputFile : public Program, public ::testing::WithParamInterface<KeptOutput> {};

// A job that stops before it prints leaves the named file as it was.
TEST_P(OutputFile, KeepsItsContentsWhenTheJobStopsEarly) {
  const KeptOutput& c = GetParam();
  dir.write("out.prn", "old contents\n");
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"-sfout.prn", c.input});
  testing::Ran ran = flipwise(arguments, c.keys, c.env);
  EXPECT_EQ(c.status, ran.status) << ran.err;
  EXPECT_EQ("old contents\n", dir.read("out.prn"));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, OutputFile,
    ::testing::Values(KeptOutput{"OperatorSaysNo", {}, "three.txt", "n", {}, 1},
                      KeptOutput{
                          "NoHoldingFile", {"-c"}, "three.txt", "", {"TMPDIR=/nonexistent"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, OutputFileIsEmptiedOnceTheJobGoesOn) {
  dir.write("out.prn", "old contents\n");
  testing::Ran ran = flipwise({"-sfout.prn", "three.txt"}, "y\n");
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(three_pages, dir.read("out.prn")));
}

TEST_F(Program, InputThatFailsToReadLeavesTheOutputAlone) {
  // Opening and seeking work, but every read fails. The names are relative
  // to / (a leading slash would make an option).
  dir.write("out.prn", "old contents\n");
  const std::string out = dir.file("out.prn").substr(1);
  testing::Ran ran = testing::run_flipwise({"-c", "-sf" + out, "proc/self/mem"}, "", "/");
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("old contents\n", dir.read("out.prn"));
}

TEST_F(Program, InputChangedAtTheQuestionIsNotPrinted) {
  testing::Invocation how;
  how.arguments = {"-ss", "three.txt"};
  how.directory = dir.path();
  how.cue = "(Y)es ?";
  how.on_cue = [this] { std::ofstream(dir.file("three.txt"), std::ios::app) << "four\n"; };
  how.keys = "y\n";
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status);
  EXPECT_TRUE(ran.err.ends_with("***** three.txt changed since it was analysed: not printed\n"))
      << ran.err;
  EXPECT_EQ("", ran.out);
}

TEST_F(Program, NonBlockingStandardInputStillWaitsForTheKeys) {
  testing::Invocation how;
  how.arguments = {"-ss", "a.txt"};
  how.directory = dir.path();
  how.nonblocking_stdin = true;
  how.cue = "(Y)es ?";
  how.keys = "n";
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(1, ran.status) << ran.err;
  EXPECT_EQ("", ran.out);
}

TEST_F(Program, NonBlockingStandardOutputGetsEverything) {
  const std::string big = testing::numbered_lines(100000);
  dir.write("big.txt", big);
  const std::string expected = flipwise({"-c", "-ss", "big.txt"}).out;
  testing::Invocation how;
  how.arguments = {"-c", "-ss", "big.txt"};
  how.directory = dir.path();
  how.nonblocking_stdout = true;
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_GT(expected.size(), 1'000'000u);
  EXPECT_TRUE(same_bytes(expected, ran.out));
}

// From a pipe a zero is a key of its own: it answers the flip, and n the
// second file's question.
TEST_F(Program, ZeroFromAPipeIsOneKey) {
  testing::Ran ran = flipwise({"-ss", "a.txt", "a.txt"}, std::string("y\n\0n", 4));
  EXPECT_EQ(1, ran.status);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), ran.out));
}

// A serial printer (here the far side of a pseudo-terminal) gets exactly
// the bytes of standard output, and its settings come back afterwards.
TEST_F(Program, TerminalAsPrinterGetsTheBytesUntranslated) {
  int printer = -1, port = -1;
  char port_name[128];
  ASSERT_EQ(0, openpty(&printer, &port, port_name, nullptr, nullptr));
  testing::Ran ran = flipwise({"-c", std::string("-sf") + port_name, "three.txt"}, "k");
  EXPECT_EQ(0, ran.status) << ran.err;
  std::string got;
  char buffer[4096];
  fcntl(printer, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(printer, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_TRUE(same_bytes(three_pages, got));
  termios after{};
  ASSERT_EQ(0, tcgetattr(port, &after));
  EXPECT_TRUE(after.c_oflag & OPOST);
  close(port);
  close(printer);
}

}  // namespace
}  // namespace flipwise
