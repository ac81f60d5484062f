// What a stack cut short has on paper, said from the fates of its parts,
// and the commands that print the rest.
#include <algorithm>

#include "job/rest_command.h"
#include "job/stack.h"

namespace flipwise {
namespace {

// A file or device has whatever blocks it was given.
void from_blocks(const Stack& stack, StackStop& stop) {
  const std::size_t now = stack.out.delivered();
  const std::size_t from =
      stack.fronts_out ? stack.delivered_after_fronts : stack.delivered_at_start;
  const OnPaper last = now == from ? OnPaper::none : OnPaper::in_part;
  const bool fronts = stack.plan.sides().fronts;
  stop.fronts = stack.fronts_out ? OnPaper::whole : fronts ? last : OnPaper::none;
  stop.backs = stack.fronts_out || !fronts ? last : OnPaper::none;
}

// What the queue printed of each part of the batch in progress: none of
// one never handed over. Sheets printed again are not the batch's own.
void from_jobs(const Stack& stack, StackStop& stop) {
  for (std::size_t k = stack.batch_parts; k < stack.parts.size(); ++k) {
    const WatchedPart& part = stack.parts[k];
    if (part.again) continue;
    const OnPaper fate = part.completed ? OnPaper::whole
                         : part.ended   ? (part.started ? OnPaper::in_part : OnPaper::none)
                                        : OnPaper::unknown;
    (part.backs ? stop.backs : stop.fronts) = fate;
    if (fate == OnPaper::unknown)
      stop.open_jobs += (stop.open_jobs.empty() ? "" : ", ") + part.job.name;
  }
}

// The batch's own jobs are printed whole (what failed came after them).
bool batch_printed(const Stack& stack, const StackStop& stop) {
  if (stop.batch >= stack.plan.batches() || !stop.open_jobs.empty()) return false;
  const PlannedBatch batch = stack.plan.batch(stop.batch);
  const bool fronts = !batch.fronts || stop.fronts == OnPaper::whole;
  const bool backs = !batch.backs || stop.backs == OnPaper::whole;
  return fronts && backs && (batch.fronts || batch.backs);
}

// Commands for the rest are said where a run cannot simply be done again:
// a job of batches, copies or several files.
bool rest_is_said(const Stack& stack) {
  const auto& files = stack.plan.input().files;
  const bool copies = std::any_of(files.begin(), files.end(),
                                  [](const StackFile& file) { return file.copies > 1; });
  return stack.job.typed.size() == files.size() &&
         (stack.plan.batched() || copies || files.size() > 1);
}

}  // namespace

StackStop stop_of(const Stack& stack) {
  StackStop stop;
  stop.batch = stack.batch;
  if (stack.io().printer)
    from_jobs(stack, stop);
  else
    from_blocks(stack, stop);
  // Done with the batch, the stack stopped before the next one.
  if (batch_printed(stack, stop)) {
    stop = StackStop{};
    stop.batch = stack.batch + 1;
  }
  return stop;
}

std::string what_was_printed(const Stack& stack) {
  if (stack.all_handed_on && !stack.io().printer)
    return "***** all of " + stack.job.name + " was written to " + stack.out.name() +
           ", but closing it failed: what of it is there is not known";
  const StackStop stop = stop_of(stack);
  const std::string again =
      stack.again.empty()
          ? ""
          : "; " + stack.again + (stack.again_count == 1 ? " was" : " were") + " not printed again";
  if (stop.batch >= stack.plan.batches())
    return "***** all of " + stack.job.name + " was printed" + again;
  return account_of(stack.plan, stop, stack.names).printed + again;
}

std::string stop_lines(const Stack& stack) {
  const std::string printed = what_was_printed(stack) + "\n";
  if (!rest_is_said(stack)) return printed;
  const StopAccount account = account_of(stack.plan, stop_of(stack), stack.names);
  const Settings& lead = stack.job.files.front().settings;
  const auto& files = stack.plan.input().files;
  const bool copies = std::any_of(files.begin(), files.end(),
                                  [](const StackFile& file) { return file.copies > 1; });
  bool nameable = true;
  const auto command = [&](const RestRun& run) {
    const std::string line =
        rest_command(run, stack.job.typed, lead.reverse_backs, lead.turn_backs, copies);
    nameable = nameable && !line.empty();
    return line;
  };
  const std::string lines = rest_lines(account, command);
  return nameable ? printed + lines : printed;
}

void say_what_was_printed(Stack& stack) {
  stack.out.abandon();
  stack.err() << stop_lines(stack);
}

}  // namespace flipwise
