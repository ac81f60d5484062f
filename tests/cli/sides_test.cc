// Which pages print, in which order, with -e and -a: every page count from
// 0 to 7 under each way of printing the sides and each kind of range,
// through the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"

namespace flipwise {
namespace {

using testing::Program;

struct Sides {
  const char* option;  // -e letters, or "" for the default
  bool fronts, backs, reverse;
};

struct Range {
  const char* option;  // the -a value, or "" for none
  int first;
  std::optional<int> last;
};

const Sides all_sides[] = {{"", true, true, false},
                           {"r", true, true, true},
                           {"f", true, false, false},
                           {"b", false, true, false},
                           {"rb", false, true, true}};
const Range all_ranges[] = {{"", 1, std::nullopt}, {"3", 3, std::nullopt}, {"2-5", 2, 5}};

// The sheets the operator should see, in order: "page N" for each page
// printed, "blank" for a blank back. Worked out from the rules as a user
// reads them, not from the program.
std::vector<std::string> expected_sheets(int pages, const Sides& sides, const Range& range) {
  int first = range.first, last = range.last.value_or(pages);
  if (sides.fronts && sides.backs) {
    if (first % 2 == 0) first -= 1;              // whole sheets: start on a front
    if (range.last && last % 2 != 0) last += 1;  // and end on a back
  }
  last = std::min(last, pages);
  std::vector<std::string> fronts, backs;
  for (int page = first; page <= last; ++page) {
    if (page % 2 != 0 && sides.fronts) fronts.push_back("page " + std::to_string(page));
    if (page % 2 == 0 && sides.backs) backs.push_back("page " + std::to_string(page));
  }
  if (sides.reverse) {
    std::reverse(backs.begin(), backs.end());
    // The last sheet has a front and no back: it goes through blank first.
    if (!backs.empty() && last % 2 != 0) backs.insert(backs.begin(), "blank");
  }
  fronts.insert(fronts.end(), backs.begin(), backs.end());
  return fronts;
}

// Cuts the printout at each CR FF and names each sheet by its first line.
std::vector<std::string> sheets_of(const std::string& printout) {
  std::vector<std::string> sheets;
  for (std::size_t from = 0, end; (end = printout.find("\r\f", from)) != std::string::npos;
       from = end + 2) {
    std::string sheet = printout.substr(from, end - from);
    sheet.erase(0, sheet.find_first_not_of(' '));
    sheets.push_back(sheet.empty() ? "blank" : sheet.substr(0, sheet.find("\r\n")));
  }
  return sheets;
}

struct SidesCase {
  int pages;
  Sides sides;
  Range range;
};

void PrintTo(const SidesCase& c, std::ostream* os) {
  *os << c.pages << " pages -e" << c.sides.option << " -a" << c.range.option;
}

class PrintedSheets : public testing::Program, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(PrintedSheets, AreThoseOfTheSidesAndRange) {
  const SidesCase& c = GetParam();
  std::string text;
  for (int page = 1; page <= c.pages; ++page) {
    if (page > 1) text += '\f';
    text.append("page ").append(std::to_string(page)).append("\n");
  }
  dir.write("doc.txt", text);
  std::vector<std::string> arguments = {"-c", "-ss"};
  if (*c.sides.option) arguments.push_back(std::string("-e") + c.sides.option);
  if (*c.range.option) arguments.push_back(std::string("-a") + c.range.option);
  arguments.push_back("doc.txt");
  testing::Ran ran = flipwise(arguments, "k");
  EXPECT_EQ(0, ran.status) << ran.err;
  const std::vector<std::string> expected = expected_sheets(c.pages, c.sides, c.range);
  EXPECT_EQ(expected, sheets_of(ran.out));
  const bool asked = ran.err.find("pages-OK switch printer") != std::string::npos;
  const bool nothing_in_range = *c.range.option && expected.empty();
  EXPECT_EQ(c.sides.fronts && c.sides.backs && !expected.empty(), asked) << ran.err;
  EXPECT_EQ(nothing_in_range,
            ran.err.find("***** no page of doc.txt is in the range") != std::string::npos)
      << ran.err;
  EXPECT_EQ(expected.empty(), ran.err.ends_with("***** nothing of doc.txt to print\n")) << ran.err;
}

std::vector<SidesCase> every_case() {
  std::vector<SidesCase> cases;
  for (int pages = 0; pages <= 7; ++pages)
    for (const Sides& sides : all_sides)
      for (const Range& range : all_ranges) cases.push_back({pages, sides, range});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintedSheets, ::testing::ValuesIn(every_case()), [](const auto& info) {
      std::string name = std::to_string(info.param.pages) + "Pages";
      name += *info.param.sides.option ? std::string("E") + info.param.sides.option : "BothSides";
      name += *info.param.range.option ? std::string("A") + info.param.range.option : "AllPages";
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST_F(Program, RangePastTheEndPrintsNothingAndSaysSo) {
  for (const auto& [range, shown] : {std::pair{"-a40-50", "40-50"}, std::pair{"-a40", "40-"}}) {
    testing::Ran ran = flipwise({"-c", "-ss", range, "three.txt"}, "k");
    EXPECT_EQ(0, ran.status) << range;
    EXPECT_EQ("", ran.out) << range;
    EXPECT_TRUE(ran.err.ends_with(std::string("***** no page of three.txt is in the range ") +
                                  shown + "\n***** nothing of three.txt to print\n"))
        << ran.err;
  }
}

// A job with nothing to print leaves a named output as it was, and makes
// none that was not there: raw or PDF, for a range past the end, a file of
// blanks, a Ctrl-Z at its start, or backs of a file with none.
TEST_F(Program, NothingToPrintLeavesTheOutputAsItWas) {
  dir.write("blank.txt", "  \n\n");
  dir.write("ctrlz.txt",
            "\x1a"
            "after\n");
  const std::vector<std::vector<std::string>> jobs = {
      {"-a9", "three.txt"}, {"blank.txt"}, {"ctrlz.txt"}, {"-eb", "a.txt"}};
  for (const char* form : {"-mraw", "-mpdf"}) {
    for (std::vector<std::string> job : jobs) {
      dir.write("out.prn", "old");
      job.insert(job.begin(), {"-c", form, "-sfout.prn"});
      testing::Ran ran = flipwise(job);
      EXPECT_EQ(0, ran.status) << job.back() << ran.err;
      EXPECT_TRUE(ran.err.ends_with("***** nothing of " + job.back() + " to print\n")) << ran.err;
      EXPECT_EQ("old", dir.read("out.prn")) << form << " " << job.back();
      std::remove(dir.file("out.prn").c_str());
      job[2] = "-sfnew.prn";
      EXPECT_EQ(0, flipwise(job).status);
      EXPECT_NE(0, access(dir.file("new.prn").c_str(), F_OK)) << form << " " << job.back();
    }
  }
}

// A tray holds from 1 to 32767 sheets: any other -k refuses the job, with
// the range, before anything prints; a bare -k prints with no batches.
TEST_F(Program, TraysOutsideTheRangeAreRefused) {
  for (const char* tray : {"-k0", "-k-1", "-k65536", "-k65537", "-kjunk", "-k12x"}) {
    testing::Ran ran = flipwise({"-c", "-ss", tray, "three.txt"}, "k");
    EXPECT_EQ(2, ran.status) << tray;
    EXPECT_EQ("", ran.out) << tray;
    EXPECT_NE(std::string::npos,
              ran.err.find(std::string("***** ") + tray +
                           " cannot be printed: -k takes the sheets a tray holds, from 1 to "
                           "32767 (a bare -k: no batches)\n"))
        << ran.err;
  }
  testing::Ran bare = flipwise({"-c", "-ss", "-k150", "-k", "three.txt"}, "k");
  EXPECT_EQ(0, bare.status) << bare.err;
  EXPECT_EQ(testing::three_pages, bare.out);
  EXPECT_EQ(std::string::npos, bare.err.find("batches")) << bare.err;
}

TEST_F(Program, RangeNotANumberIsPageZero) {
  // -ax is -a0: every page; -a2-x has no last page: to the end; -a2-0 ends
  // at page 0: none.
  EXPECT_EQ(testing::three_pages, flipwise({"-c", "-ss", "-ax", "three.txt"}, "k").out);
  EXPECT_EQ(testing::three_pages, flipwise({"-c", "-ss", "-a2-x", "three.txt"}, "k").out);
  testing::Ran none = flipwise({"-c", "-ss", "-a2-0", "three.txt"}, "k");
  EXPECT_TRUE(none.err.ends_with(
      "***** no page of three.txt is in the range 2-0\n***** nothing of three.txt to print\n"))
      << none.err;
}

TEST_F(Program, UnknownSidesLetterIsSaidOnceAndTheRestApply) {
  testing::Ran ran = flipwise({"-c", "-ss", "-efq", "three.txt", "a.txt"});
  EXPECT_EQ(0, ran.status);
  EXPECT_TRUE(ran.err.starts_with("***** -e takes the letters f, b, r and u, not q\n")) << ran.err;
  EXPECT_EQ(1u, std::count(ran.err.begin(), ran.err.end(), 'q'));
  EXPECT_EQ(testing::printed(5, "one") + testing::sheet_end(5) + testing::printed(5, "three") +
                testing::sheet_end(5) + testing::printed(5, "a") + testing::sheet_end(5),
            ran.out);
}

}  // namespace
}  // namespace flipwise
