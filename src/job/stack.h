// The stack being printed, as the passes carry its plan out: what it is,
// and how far it has come. Shared by the passes' own files: the reading of
// the text, the hand-over and the flip, the account of what was printed,
// and the sheets printed again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "job/page_store.h"
#include "job/passes.h"
#include "job/sheet_plan.h"
#include "job/stops.h"
#include "job/waiting.h"
#include "page/writer.h"

namespace flipwise {

// One file's text as it is read, and the pages it keeps.
struct FileProgress {
  int copy = -1;     // the copy being read; -1: none begun
  int page = 0;      // the last page read, numbered as the info line does
  bool more = true;  // more text follows it
  int counted = 0;   // the pages of a copy read to its end, as the flip counts them
  std::optional<Writer> writer;
  std::optional<PageStore> backs;   // held for their sheets, as copy 1 read them
  std::optional<PageStore> fronts;  // kept to print sheets again
};

struct Stack {
  Stack(StackJob& job, PlanInput input);

  // What it is.
  StackJob& job;
  Sink& out;
  SheetPlan plan;
  StackNames names;
  std::string title;  // the stack's name in job titles
  // How far it has come.
  std::vector<FileProgress> files;
  int batch = 0;  // the batch in progress; those before it are printed
  std::vector<WatchedPart> parts;
  std::size_t batch_parts = 0;  // where the batch's own begin among `parts`
  bool fronts_out = false;      // the batch's fronts reached the destination whole
  std::size_t delivered_at_start = 0, delivered_after_fronts = 0;
  bool output_begun = false;
  bool all_handed_on = false;      // every part out; only the close is left
  bool told_in_part = false;       // a signal now leaves the stack printed in part
  bool ended_by_signal = false;    // what was printed is said already
  bool waited_to_the_end = false;  // the last part handed over is printed
  std::string again;               // the sheets being printed again, in words
  int again_count = 0;             // and how many

  const JobStreams& io() const { return job.io; }
  std::ostream& err() const { return job.io.err; }
};

// Reading (reading.cc): reads file `run.file`'s copy `run.copy` on to the
// end of the run's last sheet, printing the fronts the plan prints and, of
// its first copy, holding the backs and keeping the fronts. False after a
// failure, said.
bool read_sheets(Stack& stack, const SheetRun& run);

// The hand-over and the flip (hand_over.cc).
bool begin_output(Stack& stack);
// True when the last write reached its sinks; otherwise says why.
bool page_written(Stack& stack, const FileProgress* file = nullptr);
// Hands the part written so far on to the destination; to a printer it is
// a job, waited for until printed (the `last` wait of the stack may not be
// ended by a key). `side` is "fronts" or "backs", `which` the words after
// the stack's name (", sheets 151-300").
bool hand_over(Stack& stack, const char* side, int sheets, bool last, const std::string& which);
// The flip of a batch: once what was printed is out, the operator turns
// the sheets, named by `sheets` (empty: the pages are counted instead); a
// named file is not turned, and what it holds is said.
bool turn_the_sheets(Stack& stack, const PlannedBatch& batch, const std::string& sheets);

// The account (account.cc).
StackStop stop_of(const Stack& stack);
std::string what_was_printed(const Stack& stack);
// The line that says what was printed, then those that say what prints
// the rest, each ended by a line feed.
std::string stop_lines(const Stack& stack);
// Gives up the part in progress, then says what was printed and what
// prints the rest.
void say_what_was_printed(Stack& stack);

// The sheets printed again after a jam (reprint.cc): asks, after a side
// has printed at a terminal, and prints those named. False after a
// failure, said.
bool answer_after(Stack& stack, const PlannedBatch& batch, bool after_backs);

// The backs of `job` from the pages held, blank where a sheet has none
// (passes.cc); gives the sheets fed.
bool print_backs(Stack& stack, const PlannedJob& job, int& fed);
// A booklet's fronts of `run`, from its pages held (passes.cc).
bool print_fronts_held(Stack& stack, const SheetRun& run);
// One side of a sheet from `store`, each place on it a page kept there
// for `face` (a booklet's store keeps every page), or blank.
bool print_side_from(Stack& stack, PageStore& store, int file, Face face, int sheet);
// A place on a side with no page: a blank page (passes.cc).
void blank_side_place(Stack& stack);
// The fronts of `runs` from the fronts kept (reprint.cc).
bool print_kept_fronts(Stack& stack, const std::vector<SheetRun>& runs);

}  // namespace flipwise
