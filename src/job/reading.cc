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

// Puts the page just read where the plan says: a front to the destination
// (and, of the first copy, into the fronts kept), a back of the first copy
// into the held backs; any other is not printed.
void take_page(Stack& stack, int f, FileProgress& progress) {
  FileContext& file = stack.job.files[static_cast<std::size_t>(f)];
  const int page = progress.page;
  const Face face = page % 2 != 0 ? Face::front : Face::back;
  if (stack.plan.page_on(f, face, sheet_of(page)) != page) return;
  Writer& writer = *progress.writer;
  writer.position.page_number = page;
  const PageBuffer& lines = file.reader.page;
  const ReaderState& state = file.reader.state;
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

}  // namespace

bool read_sheets(Stack& stack, const SheetRun& run) {
  const int f = run.file;
  FileContext& file = stack.job.files[static_cast<std::size_t>(f)];
  FileProgress& progress = stack.files[static_cast<std::size_t>(f)];
  // A later copy's backs come from those held: only its fronts are read.
  if (run.copy > 0 && !stack.plan.sides().fronts) return true;
  if (progress.copy != run.copy && !begin_copy(stack, file, progress, run.copy)) return false;
  // Up to the back of the run's last sheet, or the text's end.
  while (progress.more && progress.page < 2 * run.last()) {
    progress.more = read_page(file.reader, file.input, file.settings, file.limit);
    ++progress.page;
    if (progress.more || file.reader.state.last_lines != 0) take_page(stack, f, progress);
    if (!page_written(stack, &progress)) return false;
  }
  const int copy_ends = stack.plan.first_sheet(f) + stack.plan.sheets_of(f) - 1;
  if (run.last() < copy_ends && progress.more) return true;
  return end_copy(stack, f, progress) && page_written(stack, &progress);
}

}  // namespace flipwise
