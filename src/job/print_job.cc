#include "job/print_job.h"

#include "job/passes.h"
#include "job/report.h"
#include "page/reader.h"

namespace flipwise {
namespace {

// The analysis pass: the file as the operator formatted it.
void analyse(Reader& reader, LineSource& input, const Settings& settings) {
  reader.keep_lines = false;
  while (read_page(reader, input, settings, settings.form_length)) {
  }
  reader.keep_lines = true;
}

}  // namespace

JobResult print_job(JobStreams& io, const Settings& settings, std::string_view input_name,
                    const InfoTemplate& info) {
  Reader reader;
  LineSource input(io.input);
  analyse(reader, input, settings);
  if (input_failed(io.err, input_name, io.input)) return JobResult::failed;
  bool unformatted = false;
  print_report(io.err, settings, reader.stats, info, unformatted);
  PagePosition position;
  Dialogue dialogue{settings, io.keys, io.err, io.destination};
  if (ask_operator(dialogue, position, unformatted) == Answer::stop) return JobResult::declined;
  std::unique_ptr<HoldingStore> holding = io.create_holding();
  if (!holding) {
    io.err << " ***** error opening/creating tmpfile\n";
    return JobResult::failed;
  }
  Writer writer{settings, info, io.destination, *holding, io.err, position, {}};
  LineSource held(*holding);
  Passes passes{settings, input_name, reader, input, writer, held, io.keys, io.err, io.wait_for_flip};
  bool printed = run_passes(passes, unformatted);
  // The last pages reach the printer or file when the job ends.
  if (!io.destination.finish()) {
    if (printed) io.err << "***** " << io.destination.failure() << '\n';
    printed = false;
  }
  return printed ? JobResult::printed : JobResult::failed;
}

}  // namespace flipwise
