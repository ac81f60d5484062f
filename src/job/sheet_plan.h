// Which page goes on which side of which sheet, in which job and in what
// order: decided here alone, from the pages each file has and the options,
// with no text, file or printer in sight. The passes carry the plan out.
//
// A sheet is named by its file's own number: sheet n holds pages 2n - 1 on
// its front and 2n on its back, whatever the range printed. The stack is
// every file's sheets in turn (each file's copies together), cut into
// batches that fit the tray when both sides print; each batch is a job of
// fronts, the flip, and a job of backs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace flipwise {

// One file of the stack, as the plan takes it.
struct StackFile {
  int pages = 0;  // the pages it prints (a last one left empty is none)
  int first = 1;  // the range asked for (-a), as the info line numbers pages
  std::optional<int> last;
  int copies = 1;
};

// The sides, their order and the batches: the stack's first file's options.
struct PlanSides {
  bool fronts = true;
  bool backs = true;
  bool reverse = false;  // the backs last sheet first (a face-up tray)
  int batch_sheets = 0;  // the most sheets a flip; 0: one flip for all
};

struct PlanInput {
  std::vector<StackFile> files;
  PlanSides sides;
};

enum class Face { front, back };

// Sheets next to each other in the stack, of one copy of one file.
struct SheetRun {
  int file = 0;
  int copy = 0;   // from 0
  int first = 1;  // the file's own number of the first
  int count = 0;
  int last() const { return first + count - 1; }
  bool operator==(const SheetRun&) const = default;
};

// One side of each sheet of `runs`, in the order they print: the runs in
// turn, each sheet after sheet, or with `reversed` the runs from the last
// and each last sheet first. A side with no page on it is fed blank.
struct PlannedJob {
  Face face = Face::front;
  bool reversed = false;
  std::vector<SheetRun> runs;
  int sides() const;
};

struct PlannedBatch {
  int index = 0;
  bool last = false;
  std::vector<SheetRun> sheets;  // in the stack's order
  std::optional<PlannedJob> fronts;
  // None when no back prints, or none of the batch's sheets has one.
  std::optional<PlannedJob> backs;
  bool flip = false;  // the operator turns the sheets before the backs
  int count() const;  // its sheets
};

class SheetPlan {
 public:
  explicit SheetPlan(PlanInput input);

  const PlanInput& input() const { return input_; }
  const PlanSides& sides() const { return input_.sides; }
  bool batched() const { return batches_ > 1; }
  int batches() const { return batches_; }
  PlannedBatch batch(int index) const;
  // Every sheet printed on, all copies of every file.
  long sheets() const { return total_; }
  // No side of any sheet has a page to print.
  bool prints_nothing() const;
  // The sheets one copy of `file` prints on, from `first_sheet(file)`.
  int sheets_of(int file) const;
  int first_sheet(int file) const;
  // The page on `face` of sheet `sheet` of `file`, when that side prints;
  // 0 for a side fed blank.
  int page_on(int file, Face face, int sheet) const;
  // The pages printed of `file`, after widening: from `lowest(file)` to
  // `highest(file)` (0 when none).
  int lowest(int file) const;
  int highest(int file) const;

 private:
  struct Segment {
    SheetRun run;    // a whole copy of a file
    long start = 0;  // where it begins in the stack, from 0
  };
  long batch_size() const;  // the sheets of each batch but the last
  std::vector<SheetRun> runs_between(long from, long to) const;
  PlannedJob backs_of(const PlannedBatch& batch) const;

  PlanInput input_;
  std::vector<int> low_, high_;  // each file's pages, widened
  std::vector<Segment> segments_;
  long total_ = 0;
  int batches_ = 0;
};

// The sheet of page `page`: pages 2n - 1 and 2n are on sheet n.
inline int sheet_of(int page) { return (page + 1) / 2; }

}  // namespace flipwise
