// What a stack stopped short has on paper, in words, and what prints the
// rest: worked out from the plan alone, for any point where a run stops.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/sheet_plan.h"

namespace flipwise {

// How much of a part is on paper.
enum class OnPaper { none, in_part, whole, unknown };

// Where a run stopped: in batch `batch` (those before it are printed), its
// jobs come to `fronts` and `backs`.
struct StackStop {
  int batch = 0;
  OnPaper fronts = OnPaper::none;
  OnPaper backs = OnPaper::none;
  std::string open_jobs;  // the jobs whose fate is not known: "capq-12, capq-13"
};

// One file of a command that prints the rest: its pages, its copies.
struct RestFile {
  int file = 0;
  int first_page = 1;
  std::optional<int> last_page;
  int copies = 1;
};

// One command: the sides it prints, and its files (several: with one flip).
struct RestRun {
  bool fronts = true;
  bool backs = true;
  std::vector<RestFile> files;
};

struct StopAccount {
  std::string printed;       // "***** sheets 1-150 of manual.txt were printed; ..."
  std::string batch_sheets;  // the sheets of the batch in progress, in words
  // Its sheets were printed on, in part or for all that is known: they are
  // set aside, and printed again.
  bool spoiled = false;
  // When the fronts of the batch are out and its backs are not: their
  // backs, printed on the stack in hand first, then the sheets not begun.
  std::vector<RestRun> backs_in_hand;
  std::string no_back;  // the last sheet in hand to go in, when it has no back
  std::vector<RestRun> rest;
  // What prints everything from the batch in progress, its sheets set
  // aside (none when nothing was printed: the same command again).
  std::vector<RestRun> set_aside;
};

// The names of the files and of the stack, for the words.
struct StackNames {
  std::vector<std::string> files;
  std::string stack;
};

// "sheets 3-5", "sheet 3"; with several copies "copy 2, sheets 1-2"; with
// several files "a.txt sheet 3 and b.txt sheets 1-2".
std::string sheets_named(const SheetPlan& plan, const std::vector<SheetRun>& runs,
                         const StackNames& names);

// The sheets of batches [from, to), as runs merged where they meet.
std::vector<SheetRun> sheets_of_batches(const SheetPlan& plan, int from, int to);

// What a stop at `stop` leaves on paper and what prints the rest.
StopAccount account_of(const SheetPlan& plan, const StackStop& stop, const StackNames& names);

// The lines that say how to print the rest, each command as `command`
// writes it; none when nothing or everything was printed.
std::string rest_lines(const StopAccount& account,
                       const std::function<std::string(const RestRun&)>& command);

}  // namespace flipwise
