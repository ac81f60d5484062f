// One job from the analysis to the last back page, on open streams.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string_view>

#include "job/job_result.h"
#include "page/settings.h"
#include "page/held_page.h"
#include "page/info_template.h"
#include "page/line_source.h"
#include "page/sink.h"
#include "job/keyboard.h"

namespace flipwise {

// The streams a job works on: files and the spooler in the program,
// strings in tests.
struct JobStreams {
  ByteSource& input;
  Sink& destination;
  bool wait_for_flip;  // false for a named file
  Keyboard& keys;
  std::ostream& err;
  // Makes the holding file, after the dialogue; null when it cannot.
  std::function<std::unique_ptr<HoldingStore>()> create_holding;
};

// Reads the input once for the report, holds the dialogue, then prints both
// sides and hands everything on to the destination. Failures are reported
// on `streams.err`.
JobResult print_job(JobStreams& streams, const Settings& settings, std::string_view input_name,
                    const InfoTemplate& info);

}  // namespace flipwise
