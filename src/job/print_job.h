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
#include "job/job_streams.h"
#include "page/held_page.h"
#include "page/info_template.h"
#include "page/line_source.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/sink.h"

namespace flipwise {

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
  std::optional<LineSource> held;
  Opened<HoldingStore> kept;
  std::optional<LineSource> kept_source;
};

// The job's analysis, report, holding file and dialogue. Null when it
// ends there, `ended` saying how (declined, or failed and said).
std::unique_ptr<PreparedJob> prepare_job(JobStreams& streams, const Settings& settings,
                                         std::string_view input_name, const InfoTemplate& info,
                                         const InfoTemplate& printed_info, JobResult& ended);

// Prints prepared jobs as one stack, with one flip a batch (see
// print_stack()): a job, or several to one destination, named `stack_name`
// in the messages. A file that changed since it was asked about is left
// out of the stack, said.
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
