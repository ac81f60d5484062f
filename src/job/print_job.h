// One job from the analysis to the last back page, on open streams.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_result.h"
#include "job/keyboard.h"
#include "job/printer_jobs.h"
#include "job/signals.h"
#include "job/temporary_room.h"
#include "page/held_page.h"
#include "page/info_template.h"
#include "page/line_source.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/sink.h"
#include "page/writer.h"

namespace flipwise {

// The streams a job works on: files and the spooler in the program,
// strings in tests.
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
  std::function<std::string(const FileStatistics& stats)> about_the_text = {};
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
  // The command that prints the rest of a job cut short in batches (may be
  // empty); see Passes.
  std::function<std::string(int first_page, std::optional<int> last_page, int more_copies)>
      finish_command = {};
  // The room in the folder of temporary files (may be empty: not asked).
  std::function<std::optional<TemporaryRoom>()> temporary_room = {};
};

// A job asked about and ready to print: its text analysed, its holding
// file made, the dialogue held.
struct PreparedJob {
  PreparedJob(JobStreams& streams, const Settings& job_settings, std::string_view input_name,
              const InfoTemplate& printed_info);
  JobStreams& io;
  Settings settings;
  std::string name;
  InfoTemplate info;  // as the pages show it
  Reader reader;
  LineSource input;
  int pages = 0;  // the analysis found
  bool unformatted = false;
  std::string init_string;
  Opened<HoldingStore> holding;
  // Made when it prints.
  std::unique_ptr<Writer> writer;
  std::optional<LineSource> held;
  Opened<HoldingStore> kept;
  std::optional<LineSource> kept_source;
};

// The job's analysis, report, holding file and dialogue. Null when it
// ends there, `ended` saying how (declined, or failed and said).
std::unique_ptr<PreparedJob> prepare_job(JobStreams& streams, const Settings& settings,
                                         std::string_view input_name, const InfoTemplate& info,
                                         const InfoTemplate& printed_info, JobResult& ended);

// Prints prepared jobs as one stack, with one flip (see run_stack()): a
// job, or several to one destination, named `stack_name` in the messages.
JobResult print_prepared(const std::vector<PreparedJob*>& jobs, std::string_view stack_name);

// Reads the input once for the report, makes the holding file, holds the
// dialogue, then prints both sides and hands everything on to the
// destination. The report shows `info` as typed; the pages get
// `printed_info`, which differs when the text is converted for the
// printer. Failures are reported on `streams.err`; after a failure the
// part being printed is given up (a printer job is cancelled) and the
// message says what was printed and what was not.
JobResult print_job(JobStreams& streams, const Settings& settings, std::string_view input_name,
                    const InfoTemplate& info, const InfoTemplate& printed_info);

}  // namespace flipwise
