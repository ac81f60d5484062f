// Printing one input file: the job driver.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/settings_file.h"
#include "job/job_result.h"
#include "page/settings.h"
#include "platform/keyboard.h"
#include "platform/output.h"
#include "platform/scheduler.h"

namespace flipwise {

struct FileJob;

// What lasts for the whole run, across jobs.
struct Run {
  Run(std::ostream& messages, std::string time_text, std::time_t start = 0);
  ~Run();  // where a FileJob is known

  Settings settings;
  std::string run_time;  // for info-line item t
  std::time_t started;   // the same time, for a PDF's date
  std::ostream& err;
  RunOutputs outputs;
  // The printer queues looked up, by the name asked for ("" the default),
  // once a run.
  std::map<std::string, QueueLookup> queues;
  std::map<std::string, bool> plain_text_hints;  // by queue: it may print no plain text
  bool scheduler_hint_said = false;              // how to print with no scheduler
  // The settings files' printer lines, and the command line's options so
  // far, which come after them.
  std::map<std::string, std::vector<std::string>> printer_settings;
  std::vector<std::string> options_given;
  Settings file_settings;               // the defaults and the settings files' options lines
  bool name_each_file = false;          // the run names two files or more
  bool text_on_standard_input = false;  // a file is "-": the keys come from the terminal
  std::unique_ptr<Keyboard> keyboard;   // opened at the first job; null: no terminal for keys
  bool keyboard_opened = false;
  // A job of the program's own (the calibration): its name on the pages and
  // in the report, and how it holds the flip. Its settings are whole: no
  // printer line is applied to them.
  std::string shown_name;
  std::function<bool()> at_the_flip;
  // The files the run names, and those its jobs have come to; the files
  // asked about and waiting to print with one flip (--one-flip).
  std::size_t files_named = 0;
  std::size_t files_seen = 0;
  std::vector<std::unique_ptr<FileJob>> one_flip;
};

// Takes the settings files' options lines into the run's settings, and
// keeps their printer lines for the jobs to each queue.
void apply_settings_files(const SettingsFiles& files, Run& run);

// The keys of the run, opened at the first job.
Keyboard& run_keyboard(Run& run);

// The queue a job to the printer goes to, looked up once a run; empty after
// saying why there is none.
std::string printer_queue(Run& run);

// The run's settings for a job to `queue`, its printer line applied.
Settings settings_for_queue(Run& run, const std::string& queue);

// Prints the file `input_name`: opens it and the destination, composes the
// info line, reads the file once for the report, holds the dialogue, then
// prints both sides. Every failure is reported on the run's `err`: the
// line the program has always written, then its cause.
JobResult run_job(Run& run, std::string_view input_name);

}  // namespace flipwise
