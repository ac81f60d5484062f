#include "job/passes.h"

#include <utility>

#include "job/info_line.h"
#include "job/stack.h"

namespace flipwise {
namespace {

// The pages of a file whose count the reading finds out: more than any
// file has, so that the plan takes every page the reading finds.
constexpr int unknown_pages = 1 << 28;

PlanInput plan_input(const StackJob& job) {
  const Settings& lead = job.files.front().settings;
  PlanInput input;
  input.sides = {lead.print_fronts, lead.print_backs, lead.reverse_backs, lead.batch_sheets};
  input.layout = {lead.pages_a_side, lead.booklet, lead.signature_sheets};
  for (const FileContext& file : job.files)
    input.files.push_back({file.pages_known ? file.pages : unknown_pages, file.settings.first_page,
                           file.settings.last_page, file.settings.copies});
  return input;
}

// Each file's writer, and its stores: the backs held, one by one when a
// batch or the order asks for them so, and the fronts kept.
void set_up_stores(Stack& stack) {
  const bool one_by_one = stack.plan.batched() || stack.plan.sides().reverse ||
                          stack.job.files.front().kept != nullptr || stack.plan.pages_a_side() > 1;
  for (std::size_t f = 0; f < stack.files.size(); ++f) {
    FileContext& file = stack.job.files[f];
    FileProgress& progress = stack.files[f];
    progress.writer.emplace(Writer{file.settings, file.info});
    if (file.holding)
      progress.backs.emplace(*file.holding, *file.held, one_by_one, file.create_store);
    if (file.kept) progress.fronts.emplace(*file.kept, *file.kept_source, true, file.create_store);
  }
}

void blank_back(Stack& stack) {
  for (int place = 0; place < stack.plan.pages_a_side(); ++place) blank_side_place(stack);
}

// No page to print (a range with none in it, a file of blank lines):
// nothing is printed, not even the initialisation string, the destination
// is left as it was, and there is nothing to turn.
JobResult nothing_to_print(Stack& stack) {
  stack.out.abandon();
  const Settings& s = stack.job.files.front().settings;
  std::ostream& err = stack.err();
  if (s.first_page > 1 || s.last_page)
    err << "***** no page of " << stack.job.name << " is in the range " << s.first_page << '-'
        << (s.last_page ? std::to_string(*s.last_page) : "") << '\n';
  err << "***** nothing of " << stack.job.name << " to print\n";
  if (stack.io().tell_on_signal && stack.out.all_or_nothing()) stack.io().tell_on_signal("");
  return JobResult::printed;
}

// Ends the stack's use of the destination once every part is handed on: a
// file is closed, where a network file system may say at last that a
// write failed.
bool end_output(Stack& stack) {
  if (!stack.out.finish()) return page_written(stack);
  stack.all_handed_on = true;
  return stack.out.end() || page_written(stack);
}

// Between batches the finished sheets come out and fresh paper goes in.
void say_batch_done(Stack& stack, const PlannedBatch& batch, const std::string& sheets) {
  if (batch.last || !stack.io().wait_for_flip || !batch.flip) return;
  const PlannedBatch next = stack.plan.batch(batch.index + 1);
  stack.err() << "***** " << sheets << (batch.count() == 1 ? " is" : " are")
              << " done: take them out, and put fresh paper in for "
              << sheets_named(stack.plan, next.sheets, stack.names) << '\n';
}

// Prints one batch: its fronts, read on from the text, as one part, then
// the flip for its sheets, then their backs as another. False after a
// failure, said; `nothing` set when there turns out to be no page at all.
bool print_batch(Stack& stack, int index, bool& nothing) {
  stack.batch = index;
  stack.batch_parts = stack.parts.size();
  stack.fronts_out = false;
  stack.delivered_at_start = stack.out.delivered();
  PlannedBatch batch = stack.plan.batch(index);
  const std::string sheets = sheets_named(stack.plan, batch.sheets, stack.names);
  const std::string which = stack.plan.batched() ? ", " + sheets : "";
  if (batch.fronts) stack.out.set_part(stack.title + " (fronts" + which + ")", false);
  for (const SheetRun& run : batch.sheets)
    if (!read_sheets(stack, run)) return false;
  // The pages kept are in their stores before any part goes out: fronts
  // whose backs cannot be kept are not printed.
  for (FileProgress& file : stack.files)
    for (std::optional<PageStore>* store : {&file.backs, &file.fronts})
      if (*store && !(*store)->flush()) return page_written(stack, &file);
  // The reading may have found out how many pages there are.
  if (stack.plan.prints_nothing()) return nothing = true;
  batch = stack.plan.batch(index);
  if (batch.fronts) {
    if (!hand_over(stack, "fronts", batch.fronts->sides(), batch.last && !batch.backs, which))
      return false;
    stack.fronts_out = true;
    stack.delivered_after_fronts = stack.out.delivered();
    if (batch.backs && !answer_after(stack, batch, false)) return false;
  }
  if (!turn_the_sheets(stack, batch, stack.plan.batched() ? sheets : "")) return false;
  if (batch.backs) {
    stack.out.set_part(stack.title + " (backs" + which + ")", true);
    int fed = 0;
    if (!print_backs(stack, *batch.backs, fed) ||
        !hand_over(stack, "backs", fed, batch.last, which) || !answer_after(stack, batch, true))
      return false;
  }
  say_batch_done(stack, batch, sheets);
  return true;
}

}  // namespace

Stack::Stack(StackJob& stack_job, PlanInput input)
    : job(stack_job), out(stack_job.io.destination), plan(std::move(input)) {
  for (const FileContext& file : job.files) names.files.push_back(file.name);
  names.stack = job.name;
  // As the job's title: a control character would make the scheduler
  // call it "Untitled".
  title = controls_shown(job.name);
  files.resize(job.files.size());
}

void blank_side_place(Stack& stack) {
  if (begin_output(stack)) stack.out.write("\r\f");
}

bool print_side_from(Stack& stack, PageStore& store, int file, Face face, int sheet) {
  const SidePages side = stack.plan.pages_on(file, face, sheet);
  if (!begin_output(stack)) return page_written(stack);
  for (int place = 0; place < side.count; ++place) {
    const int page = side.page[static_cast<std::size_t>(place)];
    if (page == 0) {
      blank_side_place(stack);
      continue;
    }
    if (!store.copy_out(stack.plan.stored_index(file, face, page), 1, false, stack.out)) {
      if (!store.failed()) return page_written(stack);
      stack.err() << "***** " << store.failure() << '\n';
      return false;
    }
  }
  return page_written(stack);
}

bool print_fronts_held(Stack& stack, const SheetRun& run) {
  if (!stack.plan.sides().fronts) return true;
  PageStore& held = *stack.files[static_cast<std::size_t>(run.file)].backs;
  for (int sheet = run.first; sheet <= run.last(); ++sheet)
    if (!print_side_from(stack, held, run.file, Face::front, sheet)) return false;
  return true;
}

// Two pages a side: each back put together, place by place.
bool print_backs_by_place(Stack& stack, const PlannedJob& job, int& fed) {
  for (const SheetRun& run : job.runs) {
    PageStore& held = *stack.files[static_cast<std::size_t>(run.file)].backs;
    for (int k = 0; k < run.count; ++k, ++fed) {
      const int sheet = job.reversed ? run.last() - k : run.first + k;
      if (!stack.plan.prints_on(run.file, Face::back, sheet))
        blank_back(stack);
      else if (!print_side_from(stack, held, run.file, Face::back, sheet))
        return false;
    }
  }
  return page_written(stack);
}

bool print_backs(Stack& stack, const PlannedJob& job, int& fed) {
  fed = 0;
  if (stack.plan.pages_a_side() > 1) return print_backs_by_place(stack, job, fed);
  for (const SheetRun& run : job.runs) {
    FileProgress& file = stack.files[static_cast<std::size_t>(run.file)];
    const int first_held = stack.plan.place_of(stack.plan.lowest(run.file)).sheet;
    const auto has_back = [&](int sheet) {
      return stack.plan.prints_on(run.file, Face::back, sheet);
    };
    for (int k = 0; k < run.count;) {
      const int sheet = job.reversed ? run.last() - k : run.first + k;
      if (!has_back(sheet)) {
        blank_back(stack);
        ++fed, ++k;
        continue;
      }
      // Sheets next to each other with their backs: copied out together.
      int span = 1;
      while (k + span < run.count && has_back(job.reversed ? sheet - span : sheet + span)) ++span;
      const int lowest = job.reversed ? sheet - span + 1 : sheet;
      if (!begin_output(stack)) return page_written(stack);
      if (!file.backs->copy_out(lowest - first_held, span, job.reversed, stack.out)) {
        if (!file.backs->failed()) return page_written(stack);
        stack.err() << "***** " << file.backs->failure() << '\n';
        return false;
      }
      if (!page_written(stack)) return false;
      fed += span, k += span;
    }
  }
  return page_written(stack);
}

JobResult print_stack(StackJob& job) {
  Stack stack(job, plan_input(job));
  if (stack.plan.prints_nothing()) return nothing_to_print(stack);
  set_up_stores(stack);
  for (int b = 0; b < stack.plan.batches(); ++b) {
    bool nothing = false;
    const bool printed = print_batch(stack, b, nothing);
    if (nothing) return nothing_to_print(stack);
    if (!printed) {
      if (!stack.ended_by_signal) say_what_was_printed(stack);
      return JobResult::failed;
    }
  }
  if (end_output(stack)) return JobResult::printed;
  say_what_was_printed(stack);
  return JobResult::failed;
}

bool input_failed(std::ostream& err, std::string_view input_name, const ByteSource& input) {
  if (!input.failed()) return false;
  err << "***** error reading " << input_name << ": " << input.failure() << '\n';
  return true;
}

bool input_changed(std::ostream& err, std::string_view input_name, const ByteSource& input,
                   std::string_view how) {
  if (!input.changed()) return false;
  const std::string cause = input.look_failure();
  if (cause.empty())
    err << "***** " << input_name << ' ' << how << '\n';
  else
    err << "***** cannot look at " << input_name << ": " << cause << '\n';
  return true;
}

std::string stack_instruction(const StackWay& stack, bool to_a_printer) {
  if (!stack.known)
    return to_a_printer ? "***** flipwise --calibrate finds out which way the stack goes back in\n"
                        : "";
  return std::string("***** put the stack back printed side ") +
         (stack.printed_side_up ? "up" : "down") + ", top edge " +
         (stack.top_edge_first ? "first" : "last") + " (as in the test)" +
         (stack.turned ? ", then turn it end for end" : "") + "\n";
}

int first_pass_limit(const Settings& settings, bool unformatted) {
  if (!unformatted) return settings.form_length;
  return settings.page_length - int{settings.info_on_top} - int{settings.info_on_bottom};
}

}  // namespace flipwise
