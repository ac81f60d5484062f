#include "job/sheet_plan.h"

#include <algorithm>
#include <utility>

namespace flipwise {

int PlannedJob::sides() const {
  int count = 0;
  for (const SheetRun& run : runs) count += run.count;
  return count;
}

int PlannedBatch::count() const {
  int count = 0;
  for (const SheetRun& run : sheets) count += run.count;
  return count;
}

SheetPlan::SheetPlan(PlanInput input) : input_(std::move(input)) {
  const PlanSides& sides = input_.sides;
  const bool whole_sheets = sides.fronts && sides.backs && !booklet();
  const int per_sheet = pages_a_sheet();
  for (std::size_t f = 0; f < input_.files.size(); ++f) {
    const StackFile& file = input_.files[f];
    // Both sides print whole sheets, or a back would land on the wrong
    // sheet: from a sheet's first page to its last. A booklet takes the
    // pages asked for, and imposes them.
    int low = std::max(file.first, 1);
    int high = file.last ? *file.last : file.pages;
    if (whole_sheets) low -= (low - 1) % per_sheet;
    if (whole_sheets && file.last && high % per_sheet != 0) high += per_sheet - high % per_sheet;
    high = std::min(high, file.pages);
    if (high < low) low = high = 0;
    low_.push_back(low);
    high_.push_back(high);
    const int count = sheets_of(static_cast<int>(f));
    for (int copy = 0; copy < std::max(file.copies, 1) && count > 0; ++copy) {
      segments_.push_back(
          {{static_cast<int>(f), copy, first_sheet(static_cast<int>(f)), count}, total_});
      total_ += count;
    }
  }
  cut_batches();
}

// Where the batches begin: every tray full of sheets; a booklet's only
// where a signature ends, as many whole ones as fit (none is larger than
// the tray: that is refused before any plan is made).
void SheetPlan::cut_batches() {
  const PlanSides& sides = input_.sides;
  batch_starts_.clear();
  batches_ = 0;
  if (total_ == 0) return;
  const bool trays = sides.fronts && sides.backs && sides.batch_sheets > 0;
  if (!trays) {
    add_batch_starts(0, total_, 1);
  } else if (!booklet()) {
    add_batch_starts(0, sides.batch_sheets,
                     static_cast<int>((total_ + sides.batch_sheets - 1) / sides.batch_sheets));
  } else {
    cut_booklet_batches(sides.batch_sheets);
  }
}

// A batch ends before the signature that would take it past the tray. In
// a copy the signatures are all of one size but the last, so that once a
// batch begins in it the next ones begin a whole number of them on, and
// they are found by division, not signature by signature: a plan is made
// with a page count no file reaches.
void SheetPlan::cut_booklet_batches(long tray) {
  add_batch_starts(0, 0, 1);
  long begun = 0;  // where the batch being filled begins
  for (const Segment& segment : segments_) {
    const int file = segment.run.file;
    const long size = signature_sheets(file), first = segment.start;
    const long last = signature_count(file) - 1;  // the one that may be shorter
    const auto start = [&](long g) { return first + g * size; };
    const auto end = [&](long g) { return g < last ? start(g + 1) : first + segment.run.count; };
    // The first signature that takes the batch past the tray, of those
    // after where it begins.
    long g = std::max(begun < first ? 0L : 1L, (tray + begun - first) / size);
    if (g > last || end(g) - begun <= tray) continue;
    // Then every `per` signatures on, but the shorter last may fit.
    const long per = std::max(1L, tray / size);
    const long more = g < last ? (last - 1 - g) / per : 0;
    add_batch_starts(start(g), per * size, static_cast<int>(more + 1));
    begun = start(g + more * per);
    g += (more + 1) * per;
    if (g == last && end(g) - begun > tray) {
      add_batch_starts(start(g), 0, 1);
      begun = start(g);
    }
  }
}

void SheetPlan::add_batch_starts(long start, long step, int count) {
  batches_ += count;
  if (!batch_starts_.empty()) {
    BatchStarts& runs = batch_starts_.back();
    if (runs.count == 1) runs.step = start - runs.start;  // one start alone takes any step
    if (start == runs.start + runs.step * runs.count && (count == 1 || step == runs.step)) {
      runs.count += count;
      return;
    }
  }
  batch_starts_.push_back({start, step, count});
}

long SheetPlan::batch_start(int index) const {
  for (const BatchStarts& runs : batch_starts_) {
    if (index < runs.count) return runs.start + runs.step * index;
    index -= runs.count;
  }
  return total_;
}

bool SheetPlan::prints_nothing() const {
  if (input_.sides.fronts) return total_ == 0;
  for (std::size_t f = 0; f < low_.size(); ++f) {
    const int file = static_cast<int>(f);
    for (int sheet = first_sheet(file); sheet < first_sheet(file) + sheets_of(file); ++sheet)
      if (prints_on(file, Face::back, sheet)) return false;
  }
  return true;
}

// With the fronts alone, a sheet with no front page in the range is not
// printed on; otherwise every sheet the range touches is.
int SheetPlan::first_sheet(int file) const {
  const int low = lowest(file);
  if (low == 0 || booklet()) return 1;
  const Place place = place_of(low);
  return input_.sides.backs || place.face == Face::front ? place.sheet : place.sheet + 1;
}

int SheetPlan::sheets_of(int file) const {
  const int high = highest(file);
  if (high == 0) return 0;
  if (booklet()) return (high - lowest(file) + 4) / 4;
  return std::max(0, place_of(high).sheet - first_sheet(file) + 1);
}

SidePages SheetPlan::pages_placed_on(int file, Face face, int sheet) const {
  const bool printed = face == Face::front ? input_.sides.fronts : input_.sides.backs;
  SidePages side;
  side.count = pages_a_side();
  if (!printed) return side;
  if (booklet()) return booklet_pages(file, face, sheet);
  const int first = first_page_of(sheet) + (face == Face::back ? side.count : 0);
  for (int slot = 0; slot < side.count; ++slot) {
    const int page = first + slot;
    if (page >= lowest(file) && page <= highest(file))
      side.page[static_cast<std::size_t>(slot)] = page;
  }
  return side;
}

int SheetPlan::signature_sheets(int file) const {
  const int asked = input_.layout.signature_sheets;
  return asked > 0 ? asked : std::max(sheets_of(file), 1);
}

int SheetPlan::signature_of(int file, int sheet) const {
  return (sheet - 1) / signature_sheets(file);
}

int SheetPlan::signature_start(int file, int signature) const {
  return signature * signature_sheets(file) + 1;
}

int SheetPlan::signature_count(int file) const {
  const int sheets = sheets_of(file);
  return (sheets + signature_sheets(file) - 1) / signature_sheets(file);
}

int SheetPlan::signature_first_page(int file, int signature) const {
  return lowest(file) + 4 * signature_sheets(file) * signature;
}

// A signature of n sheets, folded: the front of its sheet t holds its
// pages 4n - 2t + 2 and 2t - 1, the back 2t and 4n - 2t + 1; pages past
// the file's are left blank.
SidePages SheetPlan::booklet_pages(int file, Face face, int sheet) const {
  const int g = signature_of(file, sheet);
  const int start = signature_start(file, g);
  const int n = std::min(signature_sheets(file), sheets_of(file) - start + 1);
  const int t = sheet - start + 1;
  const std::array<int, 2> local = face == Face::front ? std::array{4 * n - 2 * t + 2, 2 * t - 1}
                                                       : std::array{2 * t, 4 * n - 2 * t + 1};
  SidePages side;
  side.count = 2;
  for (std::size_t slot = 0; slot < 2; ++slot) {
    const int page = signature_first_page(file, g) + local[slot] - 1;
    if (page <= highest(file)) side.page[slot] = page;
  }
  return side;
}

int SheetPlan::first_page_for(int file, int first) const {
  if (!booklet()) return first_page_of(first);
  return signature_first_page(file, signature_of(file, first));
}

int SheetPlan::last_page_for(int file, int last) const {
  if (!booklet()) return last_page_of(last);
  const int next = signature_of(file, last) + 1;
  return std::min(highest(file), signature_first_page(file, next) - 1);
}

int SheetPlan::stored_index(int file, Face face, int page) const {
  if (booklet()) return page - lowest(file);
  // The pages on `face` before page `x`: a side's worth for each sheet
  // before its own, and those before it on its own sheet.
  const int per_side = pages_a_side(), per_sheet = pages_a_sheet();
  const auto before = [&](int x) {
    const int at = (x - 1) % per_sheet;
    const int on_its_sheet =
        face == Face::front ? std::min(at, per_side) : std::max(0, at - per_side);
    return (x - 1) / per_sheet * per_side + on_its_sheet;
  };
  return before(page) - before(lowest(file));
}

// The stack's sheets at positions [from, to), as runs.
std::vector<SheetRun> SheetPlan::runs_between(long from, long to) const {
  std::vector<SheetRun> runs;
  auto segment = std::upper_bound(segments_.begin(), segments_.end(), from,
                                  [](long at, const Segment& s) { return at < s.start; });
  for (--segment; segment != segments_.end() && segment->start < to; ++segment) {
    const long begin = std::max(from, segment->start);
    const long end = std::min(to, segment->start + segment->run.count);
    SheetRun run = segment->run;
    run.first += static_cast<int>(begin - segment->start);
    run.count = static_cast<int>(end - begin);
    runs.push_back(run);
  }
  return runs;
}

// The backs of a batch, in the order the turned stack feeds them. A sheet
// with no back is fed blank, so that the next back lands on its own
// sheet; after the last back of the job none is fed, and those sheets
// stay in the tray, as a job's last sheet with no back always has.
PlannedJob SheetPlan::backs_of(const PlannedBatch& batch) const {
  PlannedJob job{Face::back, input_.sides.reverse, batch.sheets};
  if (job.reversed) std::reverse(job.runs.begin(), job.runs.end());
  if (!batch.last) return job;
  while (!job.runs.empty()) {
    SheetRun& run = job.runs.back();
    const int fed_last = job.reversed ? run.first : run.last();
    if (prints_on(run.file, Face::back, fed_last)) break;
    if (job.reversed) ++run.first;
    if (--run.count == 0) job.runs.pop_back();
  }
  return job;
}

PlannedBatch SheetPlan::batch(int index) const {
  PlannedBatch batch;
  batch.index = index;
  batch.last = index + 1 >= batches_;
  const PlanSides& sides = input_.sides;
  batch.sheets = runs_between(batch_start(index), batch_start(index + 1));
  if (sides.fronts) batch.fronts = PlannedJob{Face::front, false, batch.sheets};
  if (sides.backs) {
    PlannedJob backs = backs_of(batch);
    if (!backs.runs.empty()) batch.backs = std::move(backs);
  }
  // A last batch of several with no back to print has nothing to turn for;
  // one batch alone still has its flip, as a file of one page always had.
  batch.flip = sides.fronts && sides.backs && (batch.backs || batches_ == 1);
  return batch;
}

}  // namespace flipwise
