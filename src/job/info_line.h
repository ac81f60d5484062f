// Composing a job's info line from the -d letters.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "page/info_template.h"
#include "page/settings.h"

namespace flipwise {

// Appends to `info` an item for each letter of `settings.info_definition`,
// in order: f the input name, i the -i text, p the page number, t the run
// time, each after a blank; then a line feed. Unknown letters are reported
// on `err` and add nothing.
void compose_info_line(InfoTemplate& info, const Settings& settings, std::string_view input_name,
                       std::string_view run_time, std::ostream& err);

// `text` with each control character (a line feed, an escape) shown as
// '?', as a file name is on the info line: where it goes (a page, a job's
// title, a terminal) it would act rather than be read.
std::string controls_shown(std::string_view text);

}  // namespace flipwise
