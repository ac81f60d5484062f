// Printing a stack of files (most often one) as its sheet plan says: each
// batch's fronts, the flip, its backs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_result.h"
#include "job/job_streams.h"
#include "job/rest_command.h"
#include "page/held_page.h"
#include "page/info_template.h"
#include "page/line_source.h"
#include "page/opened.h"
#include "page/reader.h"
#include "page/settings.h"

namespace flipwise {

// One file of the stack: what it prints with, unchanging while it prints.
struct FileContext {
  const Settings& settings;
  std::string name;  // as the messages name it
  Reader& reader;
  LineSource& input;
  const InfoTemplate& info;  // as the pages show it
  int pages = 0;             // the pages it prints (a last one left empty is none)
  // False when `pages` is the analysis's, which paginated otherwise: the
  // reading then finds them out.
  bool pages_known = true;
  int limit = 0;  // the printing pass's page limit
  // The backs, laid out, and their reading; null when no back prints.
  HoldingStore* holding = nullptr;
  LineSource* held = nullptr;
  // The fronts kept to print sheets again; null when that is not asked.
  HoldingStore* kept = nullptr;
  LineSource* kept_source = nullptr;
  // Makes a store of its own for what a long job keeps beside the pages
  // (may be empty: then that stays in memory).
  std::function<Opened<HoldingStore>()> create_store = {};
};

// A stack to print: its files, with the first one's streams (the
// destination, the keys, the printer), options (the sides, their order,
// the batches) and initialisation string.
struct StackJob {
  const JobStreams& io;
  std::vector<FileContext> files;
  std::string name;         // the stack's: "a.txt", "a.txt and b.txt"
  std::string init_string;  // sent before the first page
  // How the command line named each file; empty: no command for the rest.
  std::vector<TypedFile> typed = {};
};

// Prints the stack. Each failure is said where it happens, then what of
// the stack was printed and, where the job is cut short in batches, copies
// or files, the commands that print the rest.
JobResult print_stack(StackJob& job);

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
