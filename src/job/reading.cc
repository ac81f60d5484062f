// Reading a file's text for the sheets of a batch: each page read once a
// copy, and put where the plan says.
#include <algorithm>

#include "job/stack.h"
#include "page/reader.h"

namespace flipwise {
namespace {

// Begins the reading of copy `copy`: the text from its start.
bool begin_copy(Stack& stack, FileContext& file, FileProgress& progress, int copy) {
  if (!file.input.rewind()) {
    stack.err() << "***** cannot read " << file.name << " again: " << file.input.source().failure()
                << '\n';
    return false;
  }
  start_pass(file.reader.state);
  progress.copy = copy;
  progress.page = 0;
  progress.more = true;
  return true;
}

// True when sheet `sheet` of the file is one the plan prints on.
bool printed_sheet(const SheetPlan& plan, int f, int sheet) {
  return sheet >= plan.first_sheet(f) && sheet < plan.first_sheet(f) + plan.sheets_of(f);
}

// Puts the page just read where the plan says: a front to the destination
// (and, of the first copy, into the fronts kept), a back of the first copy
// into the held backs; any other is not printed, but a place on a front
// that prints is left blank. A booklet's pages are all held, to be put in
// their places.
void take_page(Stack& stack, int f, FileProgress& progress) {
  FileContext& file = stack.job.files[static_cast<std::size_t>(f)];
  const SheetPlan& plan = stack.plan;
  const int page = progress.page;
  Writer& writer = *progress.writer;
  writer.position.page_number = page;
  const PageBuffer& lines = file.reader.page;
  const ReaderState& state = file.reader.state;
  if (plan.booklet()) {
    if (page >= plan.lowest(f) && page <= plan.highest(f) && progress.copy == 0 && progress.backs)
      progress.backs->add(writer, lines, state);
    return;
  }
  const SheetPlan::Place place = plan.place_of(page);
  const Face face = place.face;
  if (!plan.prints_page(f, page)) {
    if (face == Face::front && plan.prints_on(f, face, place.sheet) &&
        printed_sheet(plan, f, place.sheet))
      blank_side_place(stack);
    return;
  }
  if (face == Face::front) {
    if (begin_output(stack)) print_page(writer, stack.out, lines, state);
    if (progress.copy == 0 && progress.fronts) progress.fronts->add(writer, lines, state);
  } else if (progress.copy == 0 && progress.backs) {
    progress.backs->add(writer, lines, state);
  }
}

// Ends the reading of a copy: the rest of the text read, to count its pages
// as the flip does, and seen whole and unchanged, with as many pages as the
// plan was made for (the count is taken now when it was not known).
bool end_copy(Stack& stack, int f, FileProgress& progress) {
  FileContext& file = stack.job.files[static_cast<std::size_t>(f)];
  file.reader.keep_lines = false;  // only counted
  while (progress.more) {
    progress.more = read_page(file.reader, file.input, file.settings, file.limit);
    ++progress.page;
  }
  file.reader.keep_lines = true;
  progress.counted = progress.page;
  const int pages = file.reader.state.last_lines != 0 ? progress.page : progress.page - 1;
  std::ostream& err = stack.err();
  if (input_failed(err, file.name, file.input.source()) ||
      input_changed(err, file.name, file.input.source(), "changed while it was printed"))
    return false;
  if (!file.pages_known) {
    file.pages = pages;
    file.pages_known = true;
    PlanInput input = stack.plan.input();
    input.files[static_cast<std::size_t>(f)].pages = pages;
    stack.plan = SheetPlan(input);
  } else if (pages != file.pages) {
    err << "***** " << file.name << " changed while it was printed\n";
    return false;
  }
  return true;
}

// The text ended on the left of a front that prints: its right is left
// blank, so that the next front begins a side of its own.
void end_the_last_front(Stack& stack, const SheetRun& run) {
  const SheetPlan& plan = stack.plan;
  const FileContext& file = stack.job.files[static_cast<std::size_t>(run.file)];
  if (plan.pages_a_side() == 1 || file.pages < 1) return;
  const SheetPlan::Place last = plan.place_of(file.pages);
  if (last.face != Face::front || last.sheet < run.first || last.sheet > run.last()) return;
  const SidePages side = plan.pages_on(run.file, Face::front, last.sheet);
  for (int slot = last.slot + 1; slot < side.count; ++slot) blank_side_place(stack);
}

}  // namespace

bool read_sheets(Stack& stack, const SheetRun& run) {
  const int f = run.file;
  FileContext& file = stack.job.files[static_cast<std::size_t>(f)];
  FileProgress& progress = stack.files[static_cast<std::size_t>(f)];
  const SheetPlan& plan = stack.plan;
  // A booklet's later copies, and its sheets after the first run, are put
  // together from the pages held.
  if (plan.booklet() && (run.copy > 0 || progress.counted > 0))
    return print_fronts_held(stack, run);
  // A later copy's backs come from those held: only its fronts are read.
  if (run.copy > 0 && !stack.plan.sides().fronts) return true;
  if (progress.copy != run.copy && !begin_copy(stack, file, progress, run.copy)) return false;
  // Up to the back of the run's last sheet, or the text's end; a booklet's
  // text whole.
  while (progress.more && (plan.booklet() || progress.page < plan.last_page_of(run.last()))) {
    progress.more = read_page(file.reader, file.input, file.settings, file.limit);
    ++progress.page;
    if (progress.more || file.reader.state.last_lines != 0) take_page(stack, f, progress);
    if (!page_written(stack, &progress)) return false;
  }
  const int copy_ends = plan.first_sheet(f) + plan.sheets_of(f) - 1;
  if (run.last() < copy_ends && progress.more) return true;
  if (!end_copy(stack, f, progress) || !page_written(stack, &progress)) return false;
  if (plan.booklet()) return print_fronts_held(stack, run);
  end_the_last_front(stack, run);
  return page_written(stack, &progress);
}

}  // namespace flipwise
