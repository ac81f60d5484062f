// The analysis report and the operator dialogue before printing.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "job/keyboard.h"
#include "page/info_template.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/sink.h"
#include "page/writer.h"

namespace flipwise {

// Writes the settings in force, the file statistics (ended by the lines
// `about_the_text`, on its characters) and the warnings to `err`. Sets
// `unformatted` when the longest page exceeds the page length, clears it
// otherwise.
// `pages`: the pages the analysis found, for the batches the plan comes to.
void print_report(std::ostream& err, const Settings& settings, const FileStatistics& stats,
                  const InfoTemplate& info, bool& unformatted, std::string_view about_the_text = {},
                  int pages = 0);

enum class Answer {
  go_on,
  stop,     // the operator answered n
  no_keys,  // the keys could not be read: see the keyboard's failure()
};

// What the dialogue reads and writes.
struct Dialogue {
  const Settings& settings;
  Keyboard& keys;
  std::ostream& err;
  // The initialisation string to send before the first page; empty for none.
  std::string init_string = {};
};

// Unless -c, asks whether the file is formatted and for a printer
// initialisation string, kept in the dialogue (an empty reply or a lone n
// keeps none). Returns stop when the operator answers n, and no_keys when
// a key cannot be read. Nothing is written to the destination yet: it is
// touched only once a page is to be printed.
Answer ask_operator(Dialogue& dialogue, bool& unformatted);

// Writes the initialisation string to the destination, before anything
// else of the job, and hands it on; says on `err` when that fails, and goes
// on.
void send_init_string(Sink& destination, const std::string& init_string, std::ostream& err);

}  // namespace flipwise
