// The real binary, run the way a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "cli/help.h"
#include "program.h"
#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::printed;
using testing::Program;
using testing::run_flipwise;
using testing::same_bytes;
using testing::sheet_end;
using testing::three_pages;

std::string help_text() {
  std::ostringstream out;
  print_help(out);
  return out.str();
}

TEST_F(Program, HelpAndInvalidOptionGoToStandardError) {
  testing::Ran help = flipwise({"-?"});
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(same_bytes(help_text(), help.err));
  EXPECT_EQ("", help.out);
  testing::Ran invalid = flipwise({"-q"});
  EXPECT_EQ(0, invalid.status);
  EXPECT_TRUE(same_bytes(" Invalid Option at q\n" + help_text(), invalid.err));
  EXPECT_EQ(0, flipwise({}).status);
}

TEST_F(Program, GnuHelpAndVersionGoToStandardOutputAndEndTheRun) {
  testing::Ran help = flipwise({"--help", "three.txt"});
  EXPECT_EQ(0, help.status);
  std::ostringstream long_help;
  print_long_help(long_help);
  EXPECT_TRUE(same_bytes(long_help.str(), help.out));
  EXPECT_EQ("", help.err);
  testing::Ran version = flipwise({"--version", "-q"});
  EXPECT_EQ(0, version.status);
  EXPECT_TRUE(version.out.starts_with("flipwise 1.0.8\nCopyright (C) 2026 ")) << version.out;
  EXPECT_EQ("", version.err);
}

// "--" ends the options, as in every other command: a file named like an
// option is printed.
TEST_F(Program, DoubleDashEndsTheOptions) {
  dir.write("-notes.txt", "notes\n");
  testing::Ran ran = flipwise({"-c", "-ss", "--", "-notes.txt"});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, "notes") + sheet_end(5), ran.out));
  EXPECT_EQ(std::string::npos, ran.err.find("Invalid Option")) << ran.err;
}

TEST_F(Program, AbsolutePathOfAnExistingFileIsPrinted) {
  testing::Ran ran = flipwise({"-c", "-ss", dir.file("a.txt"), "/c"});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), ran.out));
}

TEST_F(Program, EachReportNamesItsFileWhenARunHasSeveral) {
  const std::string line = "        FILE: ";
  testing::Ran one = flipwise({"-c", "-ss", "a.txt"});
  EXPECT_EQ(std::string::npos, one.err.find(line));
  EXPECT_TRUE(one.err.starts_with("        CURRENT OPTIONS:\n"));
  // Two names, one of them missing: each report that is written says whose it is.
  testing::Ran two = flipwise({"-c", "-ss", "a.txt", "nothing.txt", "b.txt"});
  EXPECT_TRUE(two.err.starts_with(line + "a.txt\n        CURRENT OPTIONS:\n")) << two.err;
  EXPECT_NE(std::string::npos, two.err.find("\n" + line + "b.txt\n        CURRENT OPTIONS:\n"))
      << two.err;
  EXPECT_EQ(std::string::npos, two.err.find(line + "nothing.txt"));
}

TEST_F(Program, PrintsToStandardOutput) {
  testing::Ran ran = flipwise({"-c", "-ss", "three.txt"});
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(same_bytes(three_pages, ran.out));
  EXPECT_TRUE(ran.err.ends_with(
      "***** 3 pages-OK switch printer & paper for other side - THEN press a key\n"));
}

TEST_F(Program, MissingFileFailsAndTheNextStillPrints) {
  testing::Ran ran = flipwise({"-c", "-ss", "a.txt", "missing.txt", "b.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(" ***** error opening missing.txt\n"));
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5) + printed(5, "b") + sheet_end(5), ran.out));
}

struct OpenFailure {
  const char* name;
  std::vector<std::string> arguments;  // -c and -ss come first
  std::vector<std::string> env;
  std::string message;  // the line the program has always written, then the cause
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class CannotOpen : public testing::Program, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CannotOpen, SaysWhatAndWhy) {
  mkdir(dir.file("folder").c_str(), 0755);
  dir.write("old.txt", "old contents\n");
  std::vector<std::string> arguments = {"-c", "-ss"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  testing::Ran ran = flipwise(arguments, "", GetParam().env);
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(GetParam().message)) << ran.err;
  EXPECT_EQ("", ran.out);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CannotOpen,
    ::testing::Values(
        OpenFailure{"MissingInput",
                    {"x.txt"},
                    {},
                    " ***** error opening x.txt\n***** x.txt: No such file or directory\n"},
        OpenFailure{"MissingAbsolutePath",
                    {"/nonexistent/report.txt"},
                    {},
                    " ***** error opening /nonexistent/report.txt\n"
                    "***** /nonexistent/report.txt: No such file or directory\n"},
        OpenFailure{"Folder",
                    {"folder"},
                    {},
                    " ***** error opening folder\n***** folder: Is a directory\n"},
        OpenFailure{"EmptyName",
                    {""},
                    {},
                    " ***** error opening \n***** an empty argument names no file\n"},
        OpenFailure{"OutputInAMissingFolder",
                    {"-sfno/such/dir/out.txt", "a.txt"},
                    {},
                    " ***** error opening output file-> no/such/dir/out.txt\n"
                    "***** no/such/dir/out.txt: No such file or directory\n"
                    "***** nothing of a.txt was printed\n"},
        OpenFailure{
            "HoldingFileInAMissingFolder",
            {"a.txt"},
            {"TMPDIR=/nonexistent"},
            " ***** error opening/creating tmpfile\n"
            "***** cannot create a holding file in /nonexistent: No such file or directory\n"
            "***** nothing of a.txt was printed\n"},
        // The first call on the input, the seek that tells whether it can
        // be read twice, fails.
        OpenFailure{"SeekAtOpen",
                    {"a.txt"},
                    {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                     "FAIL_FILE=a.txt", "FAIL_CALL=1"},
                    " ***** error opening a.txt\n***** a.txt: Input/output error\n"},
        // The output's first call is its truncation.
        OpenFailure{"OutputThatCannotBeEmptied",
                    {"-sfold.txt", "a.txt"},
                    {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                     "FAIL_FILE=old.txt", "FAIL_CALL=1"},
                    "***** cannot empty the output file old.txt: Input/output error\n"
                    "***** nothing of a.txt was printed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  std::vector<std::string> options;
  std::string messages;  // all that is said
};

class UnprintableLength : public testing::Program,
                          public ::testing::WithParamInterface<LengthCase> {};

// A length below 1 would print every line on a sheet of its own: each job
// is refused before anything is opened, and the next file is refused too.
TEST_P(UnprintableLength, RefusesEveryJob) {
  std::vector<std::string> arguments = {"-c", "-ss"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  arguments.insert(arguments.end(), {"missing.txt", "a.txt"});
  // No scheduler answers here, so no name is a print queue.
  testing::Ran ran = flipwise(arguments, "", {"CUPS_SERVER=" + dir.file("no-scheduler")});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ(GetParam().messages + "***** nothing of missing.txt was printed\n" +
                GetParam().messages + "***** nothing of a.txt was printed\n",
            ran.err);
  EXPECT_EQ("", ran.out);
}

const std::string page_length_zero =
    "***** page length 0 cannot be printed: -p takes a number of lines from 1\n";

INSTANTIATE_TEST_SUITE_P(
    Lengths, UnprintableLength,
    ::testing::Values(
        LengthCase{{"-p0"}, page_length_zero}, LengthCase{{"-Plaser"}, page_length_zero},
        LengthCase{{"-p-5"},
                   "***** page length -5 cannot be printed: -p takes a number of lines from 1\n"},
        LengthCase{{"-f0"},
                   "***** form length 0 cannot be printed: -f takes a number of lines from 1\n"},
        LengthCase{{"-p70000", "-f"},
                   "***** form length 0 cannot be printed: -f takes a number of lines from 1\n"},
        LengthCase{{"-n0"},
                   "***** 0 copies cannot be printed: -n takes a number of copies from 1\n"},
        LengthCase{{"-n-2"},
                   "***** -2 copies cannot be printed: -n takes a number of copies from 1\n"},
        LengthCase{{"-p", "-f-1"},
                   page_length_zero +
                       "***** form length -1 cannot be printed: -f takes a number of lines from "
                       "1\n"}));

// On network file systems write errors show when the file is closed.
TEST_F(Program, FailedCloseOfTheOutputIsAFailedWrite) {
  testing::Ran ran = flipwise({"-c", "-sfout.prn", "three.txt"}, "",
                              {"LD_PRELOAD=" FLIPWISE_FAULT_SHIM, "FAIL_CLOSE=out.prn",
                               "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(2, ran.status);
  // Every byte was written before: not "the backs only in part".
  EXPECT_TRUE(
      ran.err.ends_with("***** error writing out.prn: Input/output error\n"
                        "***** all of three.txt was written to out.prn, but closing it "
                        "failed: what of it is there is not known\n"))
      << ran.err;
}

// A line feed in a file's name would give its page an extra line: on the
// pages each control character shows as '?', in the report as typed.
TEST_F(Program, ControlCharactersOfAFileNameShowAsQuestionMarksOnThePages) {
  const std::string name = "two\nlines\t\x1b.txt";
  dir.write(name, "a\n");
  testing::Ran ran = flipwise({"-c", "-ss", "-it", "-df", name});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, " two?lines??.txt") + printed(5, "a") + sheet_end(5), ran.out));
  EXPECT_NE(std::string::npos, ran.err.find("top Idline-> " + name + "\n")) << ran.err;
}

// "-" is standard input, a pipe say, kept whole first as it is read twice;
// its name on the info line and in the report is "(standard input)".
TEST_F(Program, DashPrintsStandardInput) {
  testing::Ran ran = flipwise({"-c", "-sfout.prn", "-it", "-df", "-", "a.txt"}, "one\n\ftwo\n");
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, " (standard input)") + printed(5, "one") + sheet_end(5) +
                             printed(3, " (standard input)") + printed(3, "two") + sheet_end(3) +
                             printed(5, " a.txt") + printed(5, "a") + sheet_end(5),
                         dir.read("out.prn")));
  EXPECT_TRUE(ran.err.starts_with("        FILE: (standard input)\n")) << ran.err;
}

// A pipe's writer may pause: the copy goes on past a read that got less
// than asked, to the pipe's end.
TEST_F(Program, DashReadsAPipeToItsEndPastAPause) {
  testing::Invocation how;
  how.script = "(printf 'one\\n\\f'; sleep 1; printf 'two\\n') | \"$FLIPWISE\" -c -sfout.prn -";
  how.directory = dir.path();
  const testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, "one") + sheet_end(5) + printed(3, "two") + sheet_end(3),
                         dir.read("out.prn")));
}

// Standard input closed when the program starts holds no text: "-" is
// refused, not printed as an empty job.
TEST_F(Program, DashWithStandardInputClosedIsRefused) {
  testing::Invocation how;
  how.script = "\"$FLIPWISE\" -c -sfout.prn - <&-";
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ(
      "***** standard input is closed: not printed\n"
      "***** nothing of (standard input) was printed\n",
      ran.err);
  EXPECT_NE(0, access(dir.file("out.prn").c_str(), F_OK));
}

// A FIFO is read as cat reads it, to its end, named by its path.
TEST_F(Program, FifoIsReadToItsEnd) {
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
  std::thread writer([this] { std::ofstream(dir.file("fifo")) << "one\n\ftwo\n\fthree\n"; });
  testing::Ran ran = flipwise({"-c", "-sfout.prn", "-it", "-df", "fifo"});
  writer.join();
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, dir.read("out.prn").find(printed(3, " fifo") + printed(3, "two")));
}

// A writer already waiting for the FIFO writes its text into the first
// descriptor the program opens and leaves: the program must read that one,
// not open the FIFO again and wait for a writer that never comes. The
// pause after the open gives the writer the time to leave.
TEST_F(Program, FifoWhoseWriterWaitedIsReadOnce) {
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
  std::thread writer([this] { std::ofstream(dir.file("fifo")) << "one\n\ftwo\n"; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  testing::Invocation how;
  // The shim is preloaded into the program alone: it leaves the children
  // of what it is loaded into without it.
  how.script = std::string("timeout 10 env LD_PRELOAD=") + FLIPWISE_FAULT_SHIM +
               " ASAN_OPTIONS=verify_asan_link_order=0 PAUSE_AT_FILE_LOOK=1 \"$FLIPWISE\" -c "
               "-sfout.prn fifo";
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  // A writer the program never met is let go.
  close(open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_TRUE(same_bytes(printed(5, "one") + sheet_end(5) + printed(3, "two") + sheet_end(3),
                         dir.read("out.prn")));
}

// A signal while the FIFO waits for its writer says that nothing was
// printed, as a signal does everywhere else.
TEST_F(Program, SignalWhileAFifoWaitsForItsWriterSaysSo) {
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
  testing::Invocation how;
  how.script = "\"$FLIPWISE\" -c -sfout.prn fifo & sleep 0.3; kill $!; wait $!";
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(128 + SIGTERM, ran.status);
  EXPECT_TRUE(ran.err.starts_with("***** nothing of fifo was printed\n")) << ran.err;
}

// Keys cannot come from the standard input that holds the text: with no
// terminal, a job that needs keys is refused before the text is read;
// one that needs none (-c into a file) prints.
TEST_F(Program, DashWithNoTerminalRefusesJobsThatNeedKeys) {
  testing::Invocation how;
  how.script = "setsid \"$FLIPWISE\" -ss - -c - -sfout.prn - <<EOF\na\nEOF\n";
  how.directory = dir.path();
  testing::Ran ran = testing::run_flipwise(how);
  EXPECT_EQ(2, ran.status);
  const std::string refusal =
      "***** (standard input) is not printed: with the text on standard input the keys come "
      "from the terminal, and there is none (-c and -sf<file> need no keys)\n";
  const std::string nothing = "***** nothing of (standard input) was printed\n";
  EXPECT_TRUE(ran.err.starts_with(refusal + nothing + refusal + nothing)) << ran.err;
  EXPECT_EQ("", ran.out);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), dir.read("out.prn")));
}

TEST_F(Program, OptionsAfterTheLastFileChangeNothing) {
  testing::Ran ran = flipwise({"-c", "-ss", "a.txt", "-l0"});
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), ran.out));
}

// A DOS file's final Ctrl-Z ends it quietly; one with text after it cuts
// the text short, and the report says how much is left out.
TEST_F(Program, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
  dir.write("dos.txt",
            "a\r\nb\r\n\x1a"
            "after\n");
  testing::Ran ran = flipwise({"-c", "-ss", "dos.txt"});
  EXPECT_TRUE(same_bytes(printed(5, "a") + printed(5, "b") + sheet_end(5), ran.out));
  EXPECT_NE(std::string::npos,
            ran.err.find(" number of ff in doc     =   0 \n"
                         "***** dos.txt ends at a Ctrl-Z at byte 6: the 6 bytes after it are not "
                         "printed\n"))
      << ran.err;
  dir.write("ends.txt", "a\r\n\x1a");
  EXPECT_EQ(std::string::npos, flipwise({"-c", "-ss", "ends.txt"}).err.find("Ctrl-Z"));
  // Far into a file, in a later block than the first.
  dir.write("late.txt", std::string(100000, 'x') + "\n\x1a" + std::string(70000, 'y'));
  EXPECT_NE(std::string::npos,
            flipwise({"-c", "-ss", "late.txt"})
                .err.find("***** late.txt ends at a Ctrl-Z at byte 100001: the 70000 bytes after "
                          "it are not printed\n"));
}

TEST_F(Program, NamedFileGetsFrontsThenBacksWithoutAFlip) {
  testing::Ran ran = flipwise({"-c", "-sfout.prn", "three.txt"});
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(ran.err.ends_with("***** 3 pages\n"));
  EXPECT_TRUE(same_bytes(three_pages, dir.read("out.prn")));
}

TEST_F(Program, JobsNamingOneFileAppendToIt) {
  dir.write("out.txt", "old contents\n");
  testing::Ran ran = flipwise({"-c", "-sfout.txt", "a.txt", "-ss", "b.txt", "-sfout.txt", "a.txt"});
  EXPECT_EQ(0, ran.status);
  const std::string a = printed(5, "a") + sheet_end(5);
  EXPECT_TRUE(same_bytes(a + a, dir.read("out.txt")));
  EXPECT_TRUE(same_bytes(printed(5, "b") + sheet_end(5), ran.out));
}

TEST_F(Program, OutputNamedAsTypedNotFolded) {
  testing::Ran ran = flipwise({"-c", "-sfOut.TXT", "a.txt", "b.txt"});
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5) + printed(5, "b") + sheet_end(5),
                         dir.read("Out.TXT")));
  EXPECT_EQ(-1, access(dir.file("out.txt").c_str(), F_OK));
}

TEST_F(Program, ManyFilesDoNotRunOutOfDescriptors) {
  std::vector<std::string> arguments = {"-c", "-sfall.prn"};
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string number = std::to_string(i);
    std::string name = "f";
    name.append(number).append(".txt");
    std::string text = "text ";
    text.append(number);
    dir.write(name, text + "\n");
    arguments.push_back(name);
    expected += printed(5, text) + sheet_end(5);
  }
  // The program inherits a limit far below the number of files.
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  low.rlim_cur = 24;
  setrlimit(RLIMIT_NOFILE, &low);
  testing::Ran ran = flipwise(arguments);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(0, ran.status) << ran.err.substr(0, 500);
  EXPECT_TRUE(same_bytes(expected, dir.read("all.prn")));
}

TEST_F(Program, RefusesToPrintAFileIntoItself) {
  ASSERT_EQ(0, symlink("a.txt", dir.file("link.txt").c_str()));
  testing::Ran ran = flipwise({"-c", "-sflink.txt", "a.txt", "-sf./a.txt", "a.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(" ***** error opening output file-> link.txt\n"
                                            "***** link.txt is the input file: not printed\n"));
  EXPECT_NE(std::string::npos, ran.err.find(" ***** error opening output file-> ./a.txt\n"
                                            "***** ./a.txt is the input file: not printed\n"));
  EXPECT_EQ("a\n", dir.read("a.txt"));
}

struct BadValue {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> env;
  std::string settings;  // the settings file's text ("": none)
  std::string said;      // a line said, whole
};

void PrintTo(const BadValue& c, std::ostream* os) { *os << c.name; }

class BadValues : public testing::Program, public ::testing::WithParamInterface<BadValue> {};

// A value that cannot mean what was typed is refused, or said, before
// anything prints: never taken silently for another.
TEST_P(BadValues, AreRefusedOrSaid) {
  const BadValue& c = GetParam();
  std::vector<std::string> env = c.env;
  if (!c.settings.empty()) {
    dir.write("config", c.settings);
    env.push_back("FLIPWISE_CONFIG=" + dir.file("config"));
  }
  // No scheduler here: nothing can reach a printer.
  env.push_back("CUPS_SERVER=" + dir.file("no-scheduler"));
  const testing::Ran ran = flipwise(c.arguments, "k", env);
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_EQ("", ran.out);
  EXPECT_NE(std::string::npos, ran.err.find(c.said + "\n")) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadValues,
    ::testing::Values(
        BadValue{"NulInASettingsLine",
                 {"-ss", "a.txt"},
                 {},
                 std::string("options -l8\0-r9\n", 17),
                 ": the line holds a NUL byte"},
        BadValue{"NameNotAttachedToSf",
                 {"-c", "-sf", "out.pdf", "a.txt"},
                 {},
                 "",
                 "***** -sf needs its name attached: -sfout.pdf"},
        BadValue{"TurnedBacksOfRawText",
                 {"-c", "-ss", "-eu", "three.txt"},
                 {},
                 "",
                 "***** -eu needs -mpdf: a text stream cannot be turned"},
        BadValue{"TimeoutNotANumber",
                 {"-c", "a.txt"},
                 {"FLIPWISE_SPOOL_TIMEOUT=abc"},
                 "",
                 "***** FLIPWISE_SPOOL_TIMEOUT=abc is no number of seconds from 1 to 86400: 30 s "
                 "are used"},
        BadValue{"TimeoutBelowOne",
                 {"-c", "a.txt"},
                 {"FLIPWISE_SPOOL_TIMEOUT=-1"},
                 "",
                 "***** FLIPWISE_SPOOL_TIMEOUT=-1 is no number of seconds from 1 to 86400: 30 s "
                 "are used"},
        BadValue{"TimeoutZero",
                 {"-c", "a.txt"},
                 {"FLIPWISE_SPOOL_TIMEOUT=0"},
                 "",
                 "***** FLIPWISE_SPOOL_TIMEOUT=0 is no number of seconds from 1 to 86400: 30 s "
                 "are used"},
        BadValue{"TimeoutTooLong",
                 {"-c", "a.txt"},
                 {"FLIPWISE_SPOOL_TIMEOUT=1e20"},
                 "",
                 "***** FLIPWISE_SPOOL_TIMEOUT=1e20 is no number of seconds from 1 to 86400: 30 "
                 "s are used"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, FullDiskIsReportedAndFails) {
  // /dev/full is a device, so the run waits for the flip first.
  testing::Ran ran = flipwise({"-c", "-sf/dev/full", "three.txt", "-ss", "a.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos,
            ran.err.find("***** error writing /dev/full: No space left on device\n"));
  EXPECT_EQ(std::string::npos, ran.err.find("***** 3 pages-OK"));
  EXPECT_TRUE(same_bytes(printed(5, "a") + sheet_end(5), ran.out));
}

TEST_F(Program, DeviceOutputWaitsForTheFlip) {
  testing::Ran ran = flipwise({"-c", "-sf/dev/null", "three.txt"});
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(ran.err.ends_with(
      "***** 3 pages-OK switch printer & paper for other side - THEN press a key\n"));
}

TEST_F(Program, DosDeviceNamesAreDevicesOfThisSystem) {
  // No parallel port here: the name maps to /dev/lp0, which cannot be opened.
  if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  testing::Ran ran = flipwise({"-c", "-sfLPT1", "a.txt"});
  EXPECT_EQ(2, ran.status);
  EXPECT_NE(std::string::npos, ran.err.find(" ***** error opening output file-> LPT1\n"
                                            "***** LPT1 is /dev/lp0: No such file or directory\n"));
  EXPECT_EQ(-1, access(dir.file("LPT1").c_str(), F_OK));
}

TEST_F(Program, OperatorsNoEndsTheRunWithStatusOne) {
  testing::Ran ran = flipwise({"-ss", "a.txt", "b.txt"}, "n");
  EXPECT_EQ(1, ran.status);
  EXPECT_EQ("", ran.out);
  EXPECT_EQ(std::string::npos, ran.err.find("pages"));
}

TEST_F(Program, KeysFromAPipe) {
  testing::Ran ran = flipwise({"-ss", "three.txt"}, "yINIT\n");
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(same_bytes("INIT" + three_pages, ran.out));
  // Every read after the keys ran out took Enter.
  testing::Ran ended = flipwise({"-ss", "three.txt"}, "y");
  EXPECT_EQ(0, ended.status);
  EXPECT_TRUE(same_bytes(three_pages, ended.out));
}

// More backs than the sizes kept in memory: the rest go to a file of their
// own and come back last page first, every one.
TEST_F(Program, ManyBacksReversedComeBackInOrder) {
  constexpr int pages = 180'000;
  std::string text;
  for (int page = 1; page <= pages; ++page) text += std::to_string(page) + "\n\f";
  dir.write("many.txt", text);
  testing::Ran ran = flipwise({"-c", "-ss", "-er", "-t0", "-b0", dir.file("many.txt")});
  ASSERT_EQ(0, ran.status) << ran.err;
  std::vector<int> order;
  std::istringstream lines(ran.out);
  for (std::string line; std::getline(lines, line, '\f');)
    if (line.find_first_of("0123456789") != std::string::npos) order.push_back(std::stoi(line));
  std::vector<int> expected;
  for (int page = 1; page <= pages; page += 2) expected.push_back(page);
  for (int page = pages; page >= 2; page -= 2) expected.push_back(page);
  EXPECT_EQ(expected, order);
}

}  // namespace
}  // namespace flipwise
