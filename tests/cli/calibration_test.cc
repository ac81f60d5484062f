// The calibration: the line it stores for each set of answers, the
// settings file it leaves, and the whole test at a terminal against a
// private scheduler.
#include "cli/calibration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/settings_file.h"
#include "program_fixture.h"
#include "terminal_session.h"

namespace flipwise {
namespace {

using testing::flip_prompt;

struct LineCase {
  const char* name;
  Calibration found;
  bool rendered;
  std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class StoredLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(StoredLine, SaysTheAnswersAsOptions) {
  EXPECT_EQ(GetParam().line, printer_line("capq", GetParam().found, GetParam().rendered));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StoredLine,
    ::testing::Values(LineCase{"AllAsItCame",
                               {false, true, false, false},
                               false,
                               "printer capq --stack=down,first"},
                      LineCase{"UpLastReversed",
                               {true, false, true, false},
                               false,
                               "printer capq --stack=up,last -er"},
                      // The raw stream cannot be drawn upside down: the stack is turned.
                      LineCase{"RawUpsideDown",
                               {false, true, false, true},
                               false,
                               "printer capq --stack=down,first,turned"},
                      LineCase{"RenderedUpsideDown",
                               {false, true, false, true},
                               true,
                               "printer capq --stack=down,first -mpdf -eu"},
                      LineCase{"RenderedBoth",
                               {true, true, true, true},
                               true,
                               "printer capq --stack=up,first -mpdf -eru"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

const std::string file_before =
    "# my printers\n"
    "options -l7\n"
    "printer other -er\n"
    "\n"
    "printer CAPQ --stack=up,last -er -mpdf -zletter '-iat my desk' -t4\n"
    "# the end\n"
    "printer capq -eu\n";

TEST(CalibrationFile, ReplacesTheQueuesLineAndKeepsTheRest) {
  const std::string line = "printer capq --stack=down,first";
  EXPECT_EQ("# my printers\noptions -l7\nprinter other -er\n\n" + line + "\n# the end\n",
            with_printer_line(file_before, "capq", line));
  EXPECT_EQ(line + "\n", with_printer_line("", "capq", line));
  EXPECT_EQ("options -c\n" + line + "\n", with_printer_line("options -c", "capq", line));
}

// What the calibration does not decide stays, and reads back as it was.
TEST(CalibrationFile, KeptOptionsReadBackAsTheyWere) {
  const std::vector<std::string> kept = kept_options(file_before, "capq");
  EXPECT_EQ((std::vector<std::string>{"-zletter", "-iat my desk", "-t4"}), kept);
  const std::string line = printer_line("capq", {true, false, false, false}, true, kept);
  SettingsFiles files;
  ASSERT_TRUE(read_settings_text("config", line + "\n", files)) << files.error;
  EXPECT_EQ(
      (std::vector<std::string>{"--stack=up,last", "-mpdf", "-zletter", "-iat my desk", "-t4"}),
      files.printers["capq"]);
}

// The pages as the printer gets them with the default margins.
std::string side_of(const std::vector<std::string>& pages, int margin) {
  std::string bytes;
  for (const std::string& page : pages) {
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) bytes += testing::printed(margin, line);
    bytes += testing::sheet_end(margin);
  }
  return bytes;
}

std::vector<std::string> test_pages() {
  std::vector<std::string> pages;
  std::istringstream all(calibration_pages());
  for (std::string page; std::getline(all, page, '\f');) pages.push_back(page);
  return pages;
}

TEST(CalibrationPages, MarkEachSideAndItsTopEdge) {
  const std::vector<std::string> pages = test_pages();
  ASSERT_EQ(4u, pages.size());
  for (int k = 0; k < 4; ++k) {
    const std::string side = k % 2 ? "back" : "front";
    EXPECT_NE(std::string::npos, pages[k].find(side + ", top edge")) << pages[k];
    EXPECT_EQ(0u, pages[k].find("        ^\n")) << pages[k];  // the arrow comes first
    EXPECT_NE(std::string::npos, pages[k].find("page " + std::to_string(k + 1) + ", the " + side));
  }
}

struct RunCase {
  const char* name;
  std::vector<std::string> options;
  std::string keys;  // side, edge, on the back, same way up, the tray's sheets
  std::string line;  // after the queue's name
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// A calibration at a terminal, its settings file in the test's folder.
class CalibrationRun : public testing::WithScheduler<testing::Terminal> {
 protected:
  std::string config() { return dir.file("config"); }
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string stored() { return read(config()); }
  void start_calibrating(std::vector<std::string> arguments, const std::string& settings_file) {
    arguments.push_back("--calibrate");
    std::vector<std::string> env = scheduler().env();
    env.push_back("FLIPWISE_CONFIG=" + settings_file);
    start(arguments, false, "", env);
  }
  void answer(const std::string& prompt, char key) {
    ASSERT_TRUE(wait_for(prompt)) << seen;
    type(std::string(1, key));
  }
  void answer_all(const std::string& keys) {
    answer("printed side (d)own or (u)p ?", keys[0]);
    answer("top edge in (f)irst or (l)ast ?", keys[1]);
    answer("is 2 on the back of 1? (y/n) ?", keys[2]);
    answer("is 2 the same way up as 1? (y/n) ?", keys[3]);
    // The tray's sheets: what follows, then Enter.
    ASSERT_TRUE(wait_for("does the tray hold? (Enter: no batches) ")) << seen;
    type(keys.substr(4) + "\r");
  }
};

class CalibrationAtTerminal : public CalibrationRun,
                              public ::testing::WithParamInterface<RunCase> {};

TEST_P(CalibrationAtTerminal, PrintsTheTestAndStoresTheAnswers) {
  const std::string queue = add_queue();
  dir.write("config", "# mine\nprinter " + queue + " -er -l7\noptions -c\n");
  start_calibrating(GetParam().options, config());
  answer_all(GetParam().keys);
  EXPECT_EQ(0, finish()) << seen;
  const std::string line = "printer " + queue + " " + GetParam().line + " -l7";
  EXPECT_EQ("# mine\n" + line + "\noptions -c\n", stored());
  EXPECT_NE(std::string::npos, seen.find("***** stored in " + config() + ": " + line + "\r\n"))
      << seen;
  EXPECT_NE(std::string::npos, seen.find("***** to undo it, delete that line from " + config()));
  EXPECT_EQ(std::string::npos, seen.find(flip_prompt));  // the test's own questions instead
  const auto jobs = scheduler().captured(queue);
  ASSERT_EQ(2u, jobs.size());
  const std::vector<std::string> pages = test_pages();
  // The stored -er is not applied to the test, and the margins are the queue's.
  if (GetParam().options.empty()) {
    EXPECT_TRUE(testing::same_bytes(side_of({pages[0], pages[2]}, 7), jobs[0].bytes));
    EXPECT_TRUE(testing::same_bytes(side_of({pages[1], pages[3]}, 3), jobs[1].bytes));
  } else {
    EXPECT_EQ(0u, jobs[0].bytes.find("%PDF-"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CalibrationAtTerminal,
    ::testing::Values(RunCase{"Raw", {}, "dfyy", "--stack=down,first"},
                      RunCase{"RawFolded", {}, "ULNN", "--stack=up,last,turned -er"},
                      RunCase{"Rendered", {"-mpdf"}, "dfyn", "--stack=down,first -mpdf -eu"},
                      RunCase{"WithTheTraysSheets", {}, "dfyy150", "--stack=down,first -k150"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A settings file kept among other dotfiles stays a link, with its mode.
TEST_F(CalibrationRun, LinkedSettingsFileStaysALink) {
  const std::string queue = add_queue();
  dir.write("dotfiles.config", "# kept elsewhere\n");
  ASSERT_EQ(0, chmod(dir.file("dotfiles.config").c_str(), 0600));
  ASSERT_EQ(0, symlink("dotfiles.config", config().c_str()));
  start_calibrating({}, config());
  answer_all("dfyy");
  EXPECT_EQ(0, finish()) << seen;
  struct stat link {};
  ASSERT_EQ(0, lstat(config().c_str(), &link));
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ("# kept elsewhere\nprinter " + queue + " --stack=down,first\n",
            read(dir.file("dotfiles.config")));
  struct stat target {};
  ASSERT_EQ(0, stat(dir.file("dotfiles.config").c_str(), &target));
  EXPECT_EQ(0600u, target.st_mode & 07777);
}

// Answers that could not be stored would waste the sheets: the run says
// why before it prints.
TEST_F(CalibrationRun, SettingsFileThatCannotBeWrittenPrintsNothing) {
  const std::string queue = add_queue();
  dir.write("three.txt", "not a folder\n");
  start_calibrating({}, dir.file("three.txt") + "/config");
  EXPECT_EQ(2, finish()) << seen;
  EXPECT_TRUE(scheduler().captured(queue).empty());
  EXPECT_NE(std::string::npos, seen.find("***** the calibration cannot be stored: " +
                                         dir.file("three.txt") + "/config: Not a directory\r\n"))
      << seen;
}

// A signal at the last two questions says what was printed, and that
// nothing was stored.
TEST_F(CalibrationRun, SignalAtTheLastQuestionsSaysNothingWasStored) {
  add_queue();
  for (const std::string question :
       {"is 2 on the back of 1? (y/n) ?", "is 2 the same way up as 1? (y/n) ?"}) {
    seen.clear();
    dir.write("config", "# mine\n");
    start_calibrating({}, config());
    answer("printed side (d)own or (u)p ?", 'd');
    answer("top edge in (f)irst or (l)ast ?", 'f');
    if (question.starts_with("is 2 the")) answer("is 2 on the back of 1? (y/n) ?", 'y');
    ASSERT_TRUE(wait_for(question)) << seen;
    type("\x03");
    EXPECT_EQ(128 + SIGINT, finish());
    EXPECT_NE(std::string::npos,
              seen.find("***** the calibration's two sheets were printed; nothing was stored"))
        << seen;
    EXPECT_EQ("# mine\n", stored());
  }
}

// The calibration with its answers from a pipe, against a private
// scheduler: what it leaves of the settings file when something fails.
class CalibrationFromPipe : public testing::Printing {
 protected:
  const std::string before = "# mine\noptions -l7\nprinter other -er\n";
  void SetUp() override {
    testing::Printing::SetUp();
    dir.write("config", before);
  }
  // Calibrates the default queue with `keys`, the environment changed by `env`.
  testing::Ran calibrate(const std::string& keys, std::vector<std::string> env = {}) {
    env.push_back("FLIPWISE_CONFIG=" + dir.file("config"));
    return print({"--calibrate"}, keys, env);
  }
  std::vector<std::string> shim(std::vector<std::string> env) {
    env.push_back(std::string("LD_PRELOAD=") + FLIPWISE_FAULT_SHIM);
    return env;
  }
  // Nothing is left beside the settings file but what was there.
  std::vector<std::string> beside() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("config"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The keys ending at any question of the calibration end it, at once and
// with nothing stored; the question is not asked again for ever.
TEST_F(CalibrationFromPipe, KeysEndingStoreNothing) {
  add_queue();
  for (const char* keys : {"", "d", "df", "dfy", "dfyy", "dfyy15"}) {
    const testing::Ran ran = calibrate(keys);
    EXPECT_EQ(2, ran.status) << keys << ": " << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("***** the keys ended: nothing was stored\n"))
        << keys << ": " << ran.err;
    EXPECT_LT(ran.err.size(), 8000u) << keys;  // each question asked once
    EXPECT_EQ(before, dir.read("config"));
    EXPECT_EQ(std::vector<std::string>{"config"}, beside()) << keys;
  }
}

// A read of the settings file that fails during the calibration stores
// nothing: the file is not rewritten from what was read of it.
TEST_F(CalibrationFromPipe, FailedReadOfTheFileStoresNothing) {
  add_queue();
  // Reads 1 and 2 are the run's own (the text, then its end); 3 is the
  // calibration's, before it stores.
  for (const int read : {1, 3, 4}) {
    const testing::Ran ran =
        calibrate("dfyy\n", shim({"FAIL_FILE=config", "FAIL_CALL=" + std::to_string(read)}));
    EXPECT_EQ(2, ran.status) << read << ": " << ran.err;
    EXPECT_NE(std::string::npos,
              ran.err.find(dir.file("config") + ": cannot be read: Input/output error\n"))
        << read << ": " << ran.err;
    EXPECT_EQ(std::string::npos, ran.err.find("stored in")) << ran.err;
    EXPECT_EQ(before, dir.read("config"));
  }
}

// The final close or rename failing leaves the old file whole, and nothing
// beside it.
TEST_F(CalibrationFromPipe, FailedStoreLeavesTheOldFileWhole) {
  add_queue();
  // The trial before the pages makes no file with a name; the store then
  // makes one, writes, syncs, sets its mode, closes and renames it.
  for (const std::string fault : {"FAIL_CLOSE_SUFFIX=.new", "FAIL_RENAME=1", "FAIL_FSYNC=1",
                                  "FAIL_FCHMOD=1", "FAIL_FCHMOD=2"}) {
    const testing::Ran ran = calibrate("dfyy\n", shim({fault}));
    EXPECT_EQ(2, ran.status) << fault << ": " << ran.err;
    EXPECT_NE(std::string::npos, ran.err.find("***** the calibration cannot be stored: "))
        << fault << ": " << ran.err;
    EXPECT_EQ(before, dir.read("config")) << fault;
    EXPECT_EQ(std::vector<std::string>{"config"}, beside()) << fault;
  }
}

// The folder failing to sync after the new file is in place: the words say
// it is stored, and that the sync failed.
TEST_F(CalibrationFromPipe, FolderThatCannotBeSyncedIsSaidWithTheLineStored) {
  const std::string queue = add_queue();
  const testing::Ran ran = calibrate("dfyy\n", shim({"FAIL_FSYNC=2"}));
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_EQ(std::string::npos, ran.err.find("cannot be stored")) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** stored in " + dir.file("config"))) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** but its folder could not be synced ("))
      << ran.err;
  EXPECT_EQ(before + "printer " + queue + " --stack=down,first\n", dir.read("config"));
  EXPECT_EQ(std::vector<std::string>{"config"}, beside());
}

// A file made beside the settings file that cannot be removed again is
// said, for the user to delete.
TEST_F(CalibrationFromPipe, FileBesideThatCannotBeRemovedIsSaid) {
  add_queue();
  const testing::Ran ran = calibrate("dfyy\n", shim({"FAIL_RENAME=1", "FAIL_UNLINK=1"}));
  EXPECT_EQ(2, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find(": Input/output error (delete it)\n")) << ran.err;
  EXPECT_EQ(before, dir.read("config"));
}

// A config.new of the user's, or a link by that name, is left alone.
TEST_F(CalibrationFromPipe, FilesBesideTheSettingsFileAreLeftAlone) {
  const std::string queue = add_queue();
  dir.write("mine", "my own\n");
  ASSERT_EQ(0, symlink(dir.file("mine").c_str(), dir.file("config.new").c_str()));
  const testing::Ran ran = calibrate("dfyy\n");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_EQ(before + "printer " + queue + " --stack=down,first\n", dir.read("config"));
  EXPECT_EQ("my own\n", dir.read("mine"));
  EXPECT_EQ((std::vector<std::string>{"config", "config.new"}), beside());
}

// A tray answer no tray holds is asked again, with the range.
TEST_F(CalibrationFromPipe, TrayAnswerOutOfRangeIsAskedAgain) {
  const std::string queue = add_queue();
  const testing::Ran ran = calibrate("dfyy70000\n150\n");
  ASSERT_EQ(0, ran.status) << ran.err;
  EXPECT_NE(std::string::npos, ran.err.find("***** a tray holds from 1 to 32767 sheets\n"))
      << ran.err;
  EXPECT_EQ(before + "printer " + queue + " --stack=down,first -k150\n", dir.read("config"));
}

// The stored file keeps its mode, and root calibrating for a user leaves
// it the user's.
TEST_F(CalibrationFromPipe, StoredFileKeepsItsMode) {
  add_queue();
  ASSERT_EQ(0, chmod(dir.file("config").c_str(), 0640));
  ASSERT_EQ(0, calibrate("dfyy\n").status);
  struct stat info {};
  ASSERT_EQ(0, stat(dir.file("config").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
}

TEST_F(CalibrationFromPipe, StoredFileKeepsItsOwner) {
  if (chown(dir.file("config").c_str(), 4321, 4321) != 0)
    GTEST_SKIP() << "a file cannot be given to another user here: " << std::strerror(errno);
  add_queue();
  ASSERT_EQ(0, calibrate("dfyy\n").status);
  struct stat info {};
  ASSERT_EQ(0, stat(dir.file("config").c_str(), &info));
  EXPECT_EQ(4321u, info.st_uid);
  EXPECT_EQ(4321u, info.st_gid);
}

// Whichever way the flip is held, the run tells how the paper goes back.
class FlipPrompt : public testing::Printing {};

TEST_F(FlipPrompt, SaysTheStoredWayOrHowToFindIt) {
  const std::string queue = add_queue();
  const testing::Ran unknown = print({"-c", "three.txt"}, "k");
  EXPECT_NE(std::string::npos,
            unknown.err.find("THEN press a key\n***** flipwise --calibrate finds out which way the "
                             "stack goes back in\n"))
      << unknown.err;
  dir.write("config", "printer " + queue + " --stack=down,last,turned\n");
  const testing::Ran known =
      print({"-c", "three.txt"}, "k", {"FLIPWISE_CONFIG=" + dir.file("config")});
  EXPECT_NE(std::string::npos,
            known.err.find("THEN press a key\n***** put the stack back printed side down, top "
                           "edge last (as in the test), then turn it end for end\n"))
      << known.err;
  EXPECT_EQ(0, known.status);
}

}  // namespace
}  // namespace flipwise
