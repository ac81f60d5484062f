// The streams a job works on: files and the spooler in the program,
// strings in tests.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "job/keyboard.h"
#include "job/printer_jobs.h"
#include "job/rest_command.h"
#include "job/signals.h"
#include "job/temporary_room.h"
#include "page/held_page.h"
#include "page/line_source.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/sink.h"

namespace flipwise {

struct JobStreams {
  ByteSource& input;
  Sink& destination;
  bool wait_for_flip;  // false for a named file
  Keyboard& keys;
  std::ostream& err;
  // Makes the holding file, before the questions.
  std::function<Opened<HoldingStore>()> create_holding;
  // Sets the line said if a signal ends the program now (may be empty).
  std::function<void(std::string_view line)> tell_on_signal = {};
  // The report begins with the file's name (a run of several files).
  bool name_in_report = false;
  // Lines the report's file block ends with, once the analysis has read the
  // input and measured it: what its characters came to (may be empty).
  std::function<std::string(const FileStatistics& stats, int pages)> about_the_text = {};
  // Lines said once the file is printed (may be empty).
  std::function<std::string()> after_printing = {};
  // A printer queue's jobs, waited for until printed, with the signals held
  // meanwhile; null for other destinations.
  PrinterJobs* printer = nullptr;
  SignalGate* signals = nullptr;
  int terminal_columns = 0;               // `err` is a terminal this wide; 0: it is none
  std::function<int()> columns_now = {};  // its width when asked (may be empty)
  bool cursor_control = true;             // it can rewrite a line in place
  // Holds the flip in place of its prompt and key (may be empty); false
  // ends the job.
  std::function<bool()> at_the_flip = {};
  // How the command line named the file, for the commands that print the
  // rest of a job cut short (none: they are not said).
  std::optional<TypedFile> typed = {};
  // The room in the folder of temporary files (may be empty: not asked).
  std::function<std::optional<TemporaryRoom>()> temporary_room = {};
};

}  // namespace flipwise
