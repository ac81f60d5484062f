#include "cli/settings_file.h"

#include <gtest/gtest.h>

#include <string>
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

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SettingsText : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsText, IsReadLineByLine) {
  SettingsFiles files;
  const bool read = read_settings_text("/home/u/.config/flipwise/config", GetParam().text, files);
  EXPECT_EQ(GetParam().error.empty(), read);
  EXPECT_EQ(GetParam().error, files.error);
  if (!read) return;
  EXPECT_EQ(GetParam().options, files.options);
  EXPECT_EQ(GetParam().printer, files.printers["capq"]);
}

const std::string where = "/home/u/.config/flipwise/config:";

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
        FileCase{"OpenQuote", "options \"-iDraft\n", {}, {}, where + "1: a quote is not closed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPaths, AreTheSystemsThenTheUsersOrTheOneNamed) {
  EXPECT_EQ((std::vector<std::string>{"/etc/flipwise/config", "/x/flipwise/config"}),
            settings_paths(nullptr, "/x", "/home/u"));
  EXPECT_EQ((std::vector<std::string>{"/etc/flipwise/config", "/home/u/.config/flipwise/config"}),
            settings_paths(nullptr, "", "/home/u"));
  EXPECT_EQ(std::vector<std::string>{"/tmp/mine"}, settings_paths("/tmp/mine", "/x", "/home/u"));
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
  testing::Ran overruled = flipwise({"-c", "-ss", "-l2", "-i", "a.txt"}, "k", env);
  EXPECT_EQ(printed(2, " a.txt") + printed(2, "a") + sheet_end(2), overruled.out);
  testing::Ran none = flipwise({"-c", "-ss", "a.txt"}, "k", {"FLIPWISE_CONFIG="});
  EXPECT_EQ(printed(5, "a") + sheet_end(5), none.out);
  EXPECT_EQ(std::string::npos, none.err.find("settings read from"));
}

TEST_F(Program, SettingsFileThatCannotBeReadStopsTheRun) {
  dir.write("config", "options -c\noptions -w80x -l\nprinter capq -eq\n");
  testing::Ran ran = flipwise({"-ss", "a.txt"}, "y\n", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_EQ(2, ran.status);
  EXPECT_EQ("***** " + dir.file("config") + ":3: -e takes the letters f, b, r and u, not q\n",
            ran.err);
  EXPECT_EQ("", ran.out);
  testing::Ran help = flipwise({"--version"}, "", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_EQ(0, help.status);
}

}  // namespace
}  // namespace flipwise
