/*
 * Checks how settings are read, first through direct calls and then through runs of the whole
 * program. The table cases hand a text to read_settings_text and compare the options it collects,
 * or the one error it reports, while the path cases give settings_paths its three inputs as plain
 * arguments. The Program tests write a config file into the fixture's directory, point
 * FLIPWISE_CONFIG at it and compare exit status, printout and messages. Runs that must stop expect
 * status 2, and their messages are compared whole, so a stray question or warning fails the test
 * too.
 */
#include "cli/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"

namespace flipwise {
namespace {

struct FileCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;  // of the options lines
  std::vector<std::string> printer;  // of the printer lines for capq
  std::string error;                 // "" when every line is read
};

// GoogleTest finds this overload through the namespace of FileCase and shows the case's name in
// failure messages; without it the struct would be dumped as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SettingsText : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsText, IsReadLineByLine) {
  SettingsFiles files;
  // The path matters here because it comes back at the front of each expected error.
  const bool read = read_settings_text("/home/u/.config/flipwise/config", GetParam().text, files);
  EXPECT_EQ(GetParam().error.empty(), read);
  EXPECT_EQ(GetParam().error, files.error);
  if (!read) return;
  EXPECT_EQ(GetParam().options, files.options);
  // Indexing with [] adds an empty list when there was no capq line, so cases without one compare
  // equal to {}. Lines for another queue, such as eve in the first case, must not show up here.
  EXPECT_EQ(GetParam().printer, files.printers["capq"]);
}

// Has to stay the path passed in the test body plus a colon; each failing case appends its line
// number and message.
const std::string where = "/home/u/.config/flipwise/config:";

// Line numbers in the errors start at 1 and count blank lines: UnknownSidesLetter has two empty
// lines before its option, so the error is at 3. The lambda at the end turns each name into part
// of the test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsText,
    ::testing::Values(
        FileCase{"OptionsAndPrinters",
                 "# margins for the binder\noptions -l9 -r4\n\n  printer capq -er -mpdf\n"
                 "options -dpf\nprinter eve -eu\n",
                 {"-l9", "-r4", "-dpf"},
                 {"-er", "-mpdf"},
                 ""},
        FileCase{"QuotesKeepBlanks",
                 "options \"-iDraft copy\" '-ib Do not' -i\\ x\n",
                 {"-iDraft copy", "-ib Do not", "-i x"},
                 {},
                 ""},
        FileCase{
            "LongOptions", "printer capq --stack=down,first\n", {}, {"--stack=down,first"}, ""},
        FileCase{
            "OneFlipAndBatches", "options --one-flip -k150\n", {"--one-flip", "-k150"}, {}, ""},
        FileCase{"UnknownKeyword",
                 "options -c\ncolour red\n",
                 {},
                 {},
                 where + "2: 'colour' begins no line: a line is options, printer or a comment"},
        FileCase{"UnknownOption", "options -q\n", {}, {}, where + "1: Invalid Option at q"},
        FileCase{"UnknownSidesLetter",
                 "\n\noptions -ex\n",
                 {},
                 {},
                 where + "3: -e takes the letters f, b, r and u, not x"},
        FileCase{
            "UnknownForm", "printer capq -mps\n", {}, {}, where + "1: -m takes raw or pdf, not ps"},
        FileCase{"UnknownCodePage",
                 "options -xebcdic\n",
                 {},
                 {},
                 where +
                     "1: unknown code page ebcdic (known: cp437 cp850 cp852 cp858 cp1252 latin1 "
                     "latin9 ascii)"},
        FileCase{"NotAnOption",
                 "options report.txt\n",
                 {},
                 {},
                 where + "1: 'report.txt' is not an option"},
        FileCase{"HelpIsNoSetting", "options -?\n", {}, {}, where + "1: -? is not a setting"},
        FileCase{"TrayTooLarge",
                 "options -k65536\n",
                 {},
                 {},
                 where + "1: -k takes the sheets a tray holds, from 1 to 32767, not 65536"},
        FileCase{"TrayNotANumber",
                 "printer capq -kjunk\n",
                 {},
                 {},
                 where + "1: -k takes the sheets a tray holds, from 1 to 32767, not junk"},
        FileCase{"PrinterWithoutQueue",
                 "printer\n",
                 {},
                 {},
                 where + "1: a printer line names its queue first"},
        FileCase{"PrinterChoosingAnotherPrinter",
                 "printer capq -ss\n",
                 {},
                 {},
                 where + "1: -ss chooses the printer: a printer line has chosen it already"},
        FileCase{"OpenQuote", "options \"-iDraft\n", {}, {}, where + "1: a quote is not closed"},
        // A backslash is itself in '...'; in "..." it escapes only " \ $ and `.
        FileCase{"BackslashesInQuotes",
                 "options '-iC:\\new' \"-iD:\\new\" \"-i\\\"q\\\"\" \"-i\\\\x\" -i\\y\n",
                 {"-iC:\\new", "-iD:\\new", "-i\"q\"", "-i\\x", "-iy"},
                 {},
                 ""},
        // The line's control characters come back as ?: never acted on by the terminal.
        FileCase{"ControlCharactersAreShown",
                 "options \x1b[2J\x07\n",
                 {},
                 {},
                 where + "1: '?[2J?' is not an option"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPaths, AreTheSystemsThenTheUsersOrTheOneNamed) {
  EXPECT_EQ((std::vector<std::string>{"/etc/flipwise/config", "/x/flipwise/config"}),
            settings_paths(nullptr, "/x", "/home/u"));
  // An empty second argument counts as not set, so the path falls back to .config under the home
  // directory.
  EXPECT_EQ((std::vector<std::string>{"/etc/flipwise/config", "/home/u/.config/flipwise/config"}),
            settings_paths(nullptr, "", "/home/u"));
  // A named file replaces the whole list, the one under /etc included.
  EXPECT_EQ(std::vector<std::string>{"/tmp/mine"}, settings_paths("/tmp/mine", "/x", "/home/u"));
  // An empty name differs from a null one: null gives the usual places, empty gives no settings
  // file at all.
  EXPECT_TRUE(settings_paths("", "/x", "/home/u").empty());
}

using testing::printed;
using testing::Program;
using testing::sheet_end;

// The settings files' options come before the command line's, which win;
// a line that cannot be read stops the run before anything is printed.
TEST_F(Program, SettingsFileOptionsComeFirst) {
  dir.write("config", "# for the binder\noptions -l9 -it -df\n");
  const std::vector<std::string> env = {"FLIPWISE_CONFIG=" + dir.file("config")};
  testing::Ran ran = flipwise({"-c", "-ss", "a.txt"}, "k", env);
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ(printed(9, " a.txt") + printed(9, "a") + sheet_end(9), ran.out);
  EXPECT_NE(std::string::npos, ran.err.find("settings read from: " + dir.file("config") + "\n"));
  // The command line's -l2 replaces the file's -l9, so the margin drops from 9 to 2, while the
  // info line with the file's name is still printed.
  testing::Ran overruled = flipwise({"-c", "-ss", "-l2", "-i", "a.txt"}, "k", env);
  EXPECT_EQ(printed(2, " a.txt") + printed(2, "a") + sheet_end(2), overruled.out);
  // With the variable set but empty, the margin is back at 5 and the info line is gone, which
  // shows that both came from the file above.
  testing::Ran none = flipwise({"-c", "-ss", "a.txt"}, "k", {"FLIPWISE_CONFIG="});
  EXPECT_EQ(printed(5, "a") + sheet_end(5), none.out);
  EXPECT_EQ(std::string::npos, none.err.find("settings read from"));
}

// A backslash in single quotes reaches the info line as typed.
TEST_F(Program, SettingsFileBackslashReachesTheInfoLine) {
  // The doubled backslash is C++ escaping: the file itself holds a single one.
  dir.write("config", "options -it '-iC:\\new' -di\n");
  testing::Ran ran =
      flipwise({"-c", "-ss", "a.txt"}, "", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ(printed(5, " C:\\new") + printed(5, "a") + sheet_end(5), ran.out);
}

// Only a regular file of at most 1 MiB is read: anything else stops the
// run before anything is printed, and a FIFO does not hang it.
TEST_F(Program, SettingsPathThatIsNoFileStopsTheRun) {
  ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait for
  // ever.
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
  // One byte over the limit, 1048577 in all. Being all #, it would read as a single comment line,
  // so only its size can be the reason for refusal.
  dir.write("huge", std::string((1 << 20) + 1, '#'));
  for (const auto& [path, kind] :
       {std::pair{dir.file("folder"), "a folder"}, std::pair{dir.file("fifo"), "a FIFO"},
        std::pair{std::string("/dev/zero"), "a device"},
        std::pair{dir.file("huge"), "over 1 MiB"}}) {
    testing::Ran ran = flipwise({"-c", "-sfout.prn", "a.txt"}, "", {"FLIPWISE_CONFIG=" + path});
    EXPECT_EQ(2, ran.status) << path;
    EXPECT_EQ("***** " + path + ": not a settings file (" + kind + ")\n***** nothing was printed\n",
              ran.err);
    EXPECT_EQ("", dir.read("out.prn")) << path;
  }
}

// A read of a settings file that fails stops the run: the file is not
// taken as holding only what came before the failure.
TEST_F(Program, FailedReadOfASettingsFileStopsTheRun) {
  dir.write("config", "options -l9\n");
  // The preloaded shim is told to fail the first call and then, in a second run, the second one;
  // both must end in the same message with no printout.
  for (const char* call : {"1", "2"}) {
    testing::Ran ran = flipwise(
        {"-c", "-ss", "a.txt"}, "",
        {"FLIPWISE_CONFIG=" + dir.file("config"), std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM,
         "FAIL_FILE=config", std::string("FAIL_CALL=") + call});
    EXPECT_EQ(2, ran.status) << call;
    EXPECT_EQ("***** " + dir.file("config") +
                  ": cannot be read: Input/output error\n***** nothing was printed\n",
              ran.err);
    EXPECT_EQ("", ran.out);
  }
}

// A look at a settings file that is not there failing (EIO) stops the run
// too, and says that nothing was printed.
TEST_F(Program, FailedLookForASettingsFileStopsTheRun) {
  // The file is never created, yet the expected cause is the injected input/output error and not a
  // missing file.
  const testing::Ran ran =
      flipwise({"-c", "-ss", "a.txt"}, "",
               {"FLIPWISE_CONFIG=" + dir.file("missing"),
                std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM, "FAIL_STAT=1"});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("***** " + dir.file("missing") + ": Input/output error\n***** nothing was printed\n",
            ran.err);
  EXPECT_EQ("", ran.out);
}

TEST_F(Program, SettingsFileThatCannotBeReadStopsTheRun) {
  dir.write("config", "options -c\noptions -w80x -l\nprinter capq -eq\n");
  testing::Ran ran = flipwise({"-ss", "a.txt"}, "y\n", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("***** " + dir.file("config") +
                ":3: -e takes the letters f, b, r and u, not q\n***** nothing was printed\n",
            ran.err);
  EXPECT_EQ("", ran.out);
  // The same broken file does not get in the way of --version, which still ends with status 0.
  testing::Ran help = flipwise({"--version"}, "", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_EQ(0, help.status);
}

}  // namespace
}  // namespace flipwise
