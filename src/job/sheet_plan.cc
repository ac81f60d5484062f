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
  const bool both = sides.fronts && sides.backs;
  for (std::size_t f = 0; f < input_.files.size(); ++f) {
    const StackFile& file = input_.files[f];
    // Both sides print whole sheets: from an odd page to an even one, or a
    // back would land on the wrong sheet.
    int low = std::max(file.first, 1);
    int high = file.last ? *file.last : file.pages;
    if (both && low % 2 == 0) --low;
    if (both && high % 2 != 0 && file.last) ++high;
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
  const long size = batch_size();
  batches_ = total_ == 0 ? 0 : static_cast<int>((total_ + size - 1) / size);
}

long SheetPlan::batch_size() const {
  const PlanSides& sides = input_.sides;
  if (sides.fronts && sides.backs && sides.batch_sheets > 0) return sides.batch_sheets;
  return std::max(total_, 1L);
}

bool SheetPlan::prints_nothing() const {
  if (input_.sides.fronts) return total_ == 0;
  // The backs alone: a sheet in hand has a back to print when the range
  // holds an even page.
  for (std::size_t f = 0; f < low_.size(); ++f)
    if (high_[f] > low_[f] || (low_[f] != 0 && low_[f] % 2 == 0)) return false;
  return true;
}

int SheetPlan::lowest(int file) const { return low_[static_cast<std::size_t>(file)]; }
int SheetPlan::highest(int file) const { return high_[static_cast<std::size_t>(file)]; }

// With the fronts alone, a sheet whose front is outside the range is not
// printed on; otherwise every sheet the range touches is.
int SheetPlan::first_sheet(int file) const {
  const int low = lowest(file);
  if (low == 0) return 1;
  return input_.sides.backs ? sheet_of(low) : sheet_of(low + 1);
}

int SheetPlan::sheets_of(int file) const {
  const int high = highest(file);
  if (high == 0) return 0;
  return std::max(0, sheet_of(high) - first_sheet(file) + 1);
}

int SheetPlan::page_on(int file, Face face, int sheet) const {
  const bool printed = face == Face::front ? input_.sides.fronts : input_.sides.backs;
  const int page = face == Face::front ? 2 * sheet - 1 : 2 * sheet;
  return printed && page >= lowest(file) && page <= highest(file) ? page : 0;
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
    if (page_on(run.file, Face::back, fed_last) != 0) break;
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
  const long size = batch_size();
  batch.sheets = runs_between(index * size, std::min(total_, (index + 1) * size));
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
