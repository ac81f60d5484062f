/*
 * Checks how an info line is built in two steps: a definition string, one letter per item, becomes
 * a template once per job, and the template then becomes the line for a given page. Each table row
 * supplies the settings and the exact bytes expected from both steps, plus any message written on
 * the way. A single parameterized test runs every row.
 */
#include "job/info_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bytes.h"

namespace flipwise {
namespace {

// Fixed so that the output is repeatable; the PageAndTime row spells it out again, so change both
// together.
const char* const run_time = "Tue Dec 22 03:16:00 2026";

struct InfoCase {
  const char* name;
  std::string definition;
  std::string text;        // the -i text
  std::string input_name;  // as typed
  int page_number;
  // Differs from the line only where a page item stands: " Page %d " here becomes " Page 12 "
  // there for page 12.
  std::string report;  // the template as the report shows it
  std::string line;    // the line for page_number
  std::string messages;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name instead of
// a dump of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoLine : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoLine, ComposesTheTemplateAndTheLineForAPage) {
  const InfoCase& c = GetParam();
  Settings settings;
  settings.info_definition = c.definition;
  settings.info_text = c.text;
  InfoTemplate info;
  std::ostringstream err;
  compose_info_line(info, settings, c.input_name, run_time, err);
  std::string line;
  format_info_line(info, c.page_number, line);
  EXPECT_TRUE(testing::same_bytes(c.report, info.text));
  EXPECT_TRUE(testing::same_bytes(c.line, line));
  EXPECT_EQ(c.messages, err.str());
}

// Used twice by the "ff" row, giving a line of 6003 bytes with its two spaces and newline.
const std::string long_name(3000, 'n');

INSTANTIATE_TEST_SUITE_P(
    Items, InfoLine,
    ::testing::Values(InfoCase{"PageAndTime", "pt", "", "a.txt", 3,
                               " Page %d  Tue Dec 22 03:16:00 2026\n",
                               " Page 3  Tue Dec 22 03:16:00 2026\n", ""},
                      InfoCase{"FileAndText", "fi", "Copy", "REPORT.TXT", 1, " REPORT.TXT Copy\n",
                               " REPORT.TXT Copy\n", ""},
                      InfoCase{"RepeatedPageItem", "PP", "", "a", 12, " Page %d  Page %d \n",
                               " Page 12  Page 12 \n", ""},
                      InfoCase{"UnknownLetter", "x", "", "a", 1, "\n", "\n",
                               " ***** Unknown info line paramater-> x\n"},
                      InfoCase{"EmptyDefinition", "", "", "a", 1, "\n", "\n", ""},
                      InfoCase{"PercentSignsAreText", "fip", "100%", "a%sb%d.txt", 7,
                               " a%sb%d.txt 100% Page %d \n", " a%sb%d.txt 100% Page 7 \n", ""},
                      InfoCase{"LongNameKeptWhole", "ff", "", long_name, 1,
                               " " + long_name + " " + long_name + "\n",
                               " " + long_name + " " + long_name + "\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flipwise
