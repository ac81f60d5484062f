// Printing a file on both sides: the fronts, the flip, the backs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "job/keyboard.h"
#include "job/printer_jobs.h"
#include "job/sides.h"
#include "job/signals.h"
#include "job/waiting.h"
#include "page/held_page.h"
#include "page/line_source.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/writer.h"

namespace flipwise {

// What the printing passes read and write.
struct Passes {
  const Settings& settings;
  std::string_view input_name;
  Reader& reader;
  LineSource& input;
  Writer& writer;    // the destination, and the holding file's sink if backs print
  LineSource* held;  // the holding file, read back for the backs; null when none print
  Keyboard& keys;
  std::ostream& err;
  bool wait_for_flip;  // false for a named file: nobody turns its sheets
  // Tells the line to say if a signal ends the program now (may be empty).
  std::function<void(std::string_view line)> tell_on_signal;
  // A printer queue's jobs, waited for until they are printed (the flip
  // until the fronts are), with the signals held meanwhile; null for any
  // other destination.
  PrinterJobs* printer = nullptr;
  SignalGate* signals = nullptr;
  int terminal_columns = 0;  // `err` is a terminal this wide: the waits show a status line
  std::function<int()> columns_now = {};  // its width when asked (may be empty)
  bool cursor_control = true;             // it can rewrite a line in place
  // Set once the fronts have reached the destination whole.
  bool fronts_printed = false;
  std::size_t delivered_after_fronts = 0;
  std::size_t delivered_at_start = 0;   // before the first page
  bool told_in_part = false;            // a signal now leaves the file printed in part
  std::vector<WatchedPart> parts = {};  // handed to a printer queue
  // Holds the flip in place of its prompt and key; false to end the job.
  std::function<bool()> at_the_flip = {};
  bool ended_by_signal = false;  // what was printed is said already
  // Sent before the first page; the destination is untouched until then,
  // and stays so when no page prints.
  std::string init_string = {};
  bool output_begun = false;
  bool all_handed_on = false;  // every part out; only the close is left
  // Batches (-k): whether the job has more than one, the sheets of the
  // stack printed on both sides, and those of the batch in progress.
  bool batched = false;
  int sheets_printed = 0;
  int batch_first = 0, batch_last = 0;
  std::size_t batch_parts = 0;       // where the batch's own begin among `parts`
  bool waited_to_the_end = false;    // the last part handed over is printed
  bool unformatted = false;          // the first pass cuts pages of the page length
  std::string_view stack_name = {};  // of several files printed with one flip
  // The fronts as they were printed, kept to print sheets again when the
  // operator says some came out wrong (null: that is not asked).
  HoldingStore* kept_fronts = nullptr;
  LineSource* kept_source = nullptr;
  // Makes a store of its own for what a long job keeps beside the pages
  // (may be empty: then that stays in memory).
  std::function<Opened<HoldingStore>()> create_store = {};
  int sheets_a_copy = -1;  // known once the first copy is read
  // The command that prints the pages from `first_page` to `last_page` (to
  // the end: none), then `more_copies` more copies of every page (may be
  // empty): "flipwise -k150 -a301- report.txt".
  std::function<std::string(int first_page, std::optional<int> last_page, int more_copies)>
      finish_command = {};
};

// How much of a part is on paper.
enum class OnPaper { none, in_part, whole, unknown };

// The line that says what of the file was printed, after a failure.
std::string what_was_printed(const Passes& passes, const SidePlan& plan);

// Gives up the part in progress, then says what of the file was printed.
void say_what_was_printed(Passes& passes, const SidePlan& plan);

// Rewinds the input and prints it as the settings' plan of sides and pages
// says (see sides.h). By default: odd pages to the destination and even
// pages into the holding file, then (after the operator has turned the
// sheets) the held pages on the backs; -e can print one side alone, with no
// flip, and the backs last page first, with a blank back first when the
// last sheet has none. Hands everything on to the destination. Each held
// page comes back whole and is laid out exactly as a front would be, with
// pass 1. Returns false after reporting a read or write failure, or an
// input that changed, on `err`; nothing more is printed then, and the
// caller gives up the part in progress.
bool run_passes(Passes& passes, bool unformatted);

// The same for several files with one flip: the fronts of each in turn
// (each file beginning on a sheet of its own), then the backs of each in
// turn, in the order of the stack, with the blank backs each needs so that
// no file's page lands on another file's sheet. The first file's settings
// say the sides, their order and the batches; its Passes holds the parts
// and says what was printed, under `stack_name`. Each file's `unformatted`
// is set.
bool run_stack(const std::vector<Passes*>& files);

// The name the messages of a job give what is printed: the stack's, or the
// file's.
inline std::string_view stack_name(const Passes& passes) {
  return passes.stack_name.empty() ? passes.input_name : passes.stack_name;
}

// Reports a failed read of the input on `err`; true when there was one.
bool input_failed(std::ostream& err, std::string_view input_name, const ByteSource& input);

// Reports an input that changed, or could not be looked at, on `err`, the
// change said as `how` ("changed while it was printed"); true when it did.
bool input_changed(std::ostream& err, std::string_view input_name, const ByteSource& input,
                   std::string_view how);

// The line that follows the flip prompt: how the stack goes back in, as
// the calibration found it; else, to a printer, that it can be found out.
std::string stack_instruction(const StackWay& stack, bool to_a_printer);

// The first pass's page limit: the page length less the info lines while the
// file is taken as unformatted, the form length otherwise.
int first_pass_limit(const Settings& settings, bool unformatted);

}  // namespace flipwise
