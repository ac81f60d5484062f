// The test that learns how a printer's stack goes back in: two sheets, a
// few questions, and a printer line stored in the user's settings file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/job_driver.h"
#include "job/job_result.h"

namespace flipwise {

// The four pages of the test: large 1, 2, 3 and 4 made of characters, each
// with an arrow to its top edge and its side in words, a form feed between.
std::string calibration_pages();

// The answers, as the stored printer line says them.
struct Calibration {
  bool printed_side_up = false;
  bool top_edge_first = true;
  bool backs_reversed = false;     // 2 was not on the back of 1
  bool backs_upside_down = false;  // 2 was not the same way up as 1
  int tray_sheets = 0;             // the sheets the tray holds (-k); 0: not said
};

// The printer line for `queue`: the way the stack went back in (turned end
// for end too, when the backs came out upside down and the raw stream
// cannot turn them), -er when the backs must come last page first, with
// `rendered` -mpdf and -eu for backs drawn upside down, -k for the tray's
// sheets; then the `kept` options of the line it replaces.
std::string printer_line(const std::string& queue, const Calibration& found, bool rendered,
                         const std::vector<std::string>& kept = {});

// The options of `text`'s printer lines for `queue` that the calibration
// does not decide: all but --stack, the sides and order (-e), the form
// (-m) and the batches (-k).
std::vector<std::string> kept_options(std::string_view text, const std::string& queue);

// `text` (a settings file's) with `line` in place of its printer line for
// the same queue, and every other line kept; at the end when it had none.
std::string with_printer_line(std::string_view text, const std::string& queue,
                              const std::string& line);

// Prints the test to `queue` (the default destination when empty), asks the
// operator, and stores the line in the settings file `path`.
JobResult calibrate(Run& run, std::string_view queue, const std::string& path);

}  // namespace flipwise
