// Which page goes on which side of which sheet, in which job and in what
// order: decided here alone, from the pages each file has and the options,
// with no text, file or printer in sight. The passes carry the plan out.
//
// A sheet is named by its file's own number: sheet n holds pages 2n - 1 on
// its front and 2n on its back, whatever the range printed; with two pages
// a side, pages 4n - 3 and 4n - 2 on its front, 4n - 1 and 4n on its back.
// A booklet's sheets are its own, from 1: folded in the middle, the stack
// (or each signature of it) reads in order. The stack is every file's
// sheets in turn (each file's copies together), cut into batches that fit
// the tray when both sides print, a booklet's only where a signature ends;
// each batch is a job of fronts, the flip, and a job of backs.
#pragma once

#include <array>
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

// How the pages go on a side.
struct PlanLayout {
  int pages_a_side = 1;      // 2: side by side, left then right
  bool booklet = false;      // two a side, imposed to be folded
  int signature_sheets = 0;  // a booklet's sheets folded together; 0: all
};

struct PlanInput {
  std::vector<StackFile> files;
  PlanSides sides;
  PlanLayout layout;
};

enum class Face { front, back };

// The pages on one side of a sheet, left to right; 0 for a place left blank.
struct SidePages {
  int count = 1;
  std::array<int, 2> page = {0, 0};
  bool blank() const { return page[0] == 0 && page[1] == 0; }
};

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
  // The pages on `face` of sheet `sheet` of `file`, when that side prints;
  // all 0 for a side fed blank.
  SidePages pages_on(int file, Face face, int sheet) const {
    if (!one_a_side()) return pages_placed_on(file, face, sheet);
    const int page = 2 * sheet - (face == Face::front ? 1 : 0);
    return {1, {prints_alone(file, face, page) ? page : 0, 0}};
  }
  bool prints_on(int file, Face face, int sheet) const {
    return !pages_on(file, face, sheet).blank();
  }
  // Page `page` of `file` prints where place_of() puts it.
  bool prints_page(int file, int page) const {
    if (one_a_side()) return prints_alone(file, page % 2 != 0 ? Face::front : Face::back, page);
    const Place place = place_of(page);
    return pages_on(file, place.face, place.sheet).page[static_cast<std::size_t>(place.slot)] ==
           page;
  }
  int pages_a_side() const { return input_.layout.pages_a_side; }
  bool booklet() const { return input_.layout.booklet; }

  // Where page `page` goes, but in a booklet: the sheet, the face, the place
  // on it from the left.
  struct Place {
    int sheet = 1;
    Face face = Face::front;
    int slot = 0;
  };
  Place place_of(int page) const {
    // Halved and quartered by shifts: this is asked of every page read.
    const int index = page - 1;
    if (pages_a_side() == 1) return {index / 2 + 1, index % 2 ? Face::back : Face::front, 0};
    return {index / 4 + 1, index % 4 < 2 ? Face::front : Face::back, index % 2};
  }
  // The pages on `face` of a sheet (none in a booklet) from the first.
  int first_page_of(int sheet) const { return (sheet - 1) * pages_a_sheet() + 1; }
  int last_page_of(int sheet) const { return sheet * pages_a_sheet(); }
  // Of the pages of `file` a store keeps for `face`, in order (those on that
  // face from `lowest(file)` on; in a booklet every page), the place of
  // `page`.
  int stored_index(int file, Face face, int page) const;
  // A booklet's signatures: the one sheet `sheet` is in (from 0), and where
  // each begins and how many sheets it has.
  int signature_of(int file, int sheet) const;
  int signature_start(int file, int signature) const;
  int signature_count(int file) const;
  // The booklet's first page of a signature, as the file numbers its pages.
  int signature_first_page(int file, int signature) const;
  // The pages a command names to print sheets from `first` to `last` of
  // `file` again: theirs, or in a booklet those of their signatures.
  int first_page_for(int file, int first) const;
  int last_page_for(int file, int last) const;
  // The pages printed of `file`, after widening: from `lowest(file)` to
  // `highest(file)` (0 when none).
  int lowest(int file) const { return low_[static_cast<std::size_t>(file)]; }
  int highest(int file) const { return high_[static_cast<std::size_t>(file)]; }

 private:
  struct Segment {
    SheetRun run;    // a whole copy of a file
    long start = 0;  // where it begins in the stack, from 0
  };
  int pages_a_sheet() const { return 2 * input_.layout.pages_a_side; }
  int signature_sheets(int file) const;  // all of a booklet's when not split
  // Batches begin at `start`, `start + step`, ... (`count` of them): a
  // tray's worth apart, or a booklet's signatures' worth. A plan is made
  // with a page count no file reaches, so batches are kept as these runs,
  // not one by one.
  struct BatchStarts {
    long start = 0;
    long step = 0;
    int count = 0;
  };
  void cut_batches();
  void cut_booklet_batches(long tray);
  void add_batch_starts(long start, long step, int count);
  long batch_start(int index) const;  // the stack's end after the last
  std::vector<SheetRun> runs_between(long from, long to) const;
  PlannedJob backs_of(const PlannedBatch& batch) const;
  // One page a side, the common case, asked of every page: answered in a
  // few instructions, with no side built.
  bool one_a_side() const { return pages_a_side() == 1 && !booklet(); }
  bool prints_alone(int file, Face face, int page) const {
    const bool printed = face == Face::front ? input_.sides.fronts : input_.sides.backs;
    return printed && page >= lowest(file) && page <= highest(file);
  }
  SidePages pages_placed_on(int file, Face face, int sheet) const;  // two a side, booklets
  SidePages booklet_pages(int file, Face face, int sheet) const;

  PlanInput input_;
  std::vector<int> low_, high_;  // each file's pages, widened
  std::vector<Segment> segments_;
  long total_ = 0;
  std::vector<BatchStarts> batch_starts_;  // where each batch begins in the stack
  int batches_ = 0;
};

}  // namespace flipwise
