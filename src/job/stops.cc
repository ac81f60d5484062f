/*
 * Turns the point where a stack stopped into words for the operator and into the runs that print
 * what is left. account_of() works out both from the plan and the stop: it words what is on paper,
 * then chooses between feeding the batch in hand again for its backs and beginning the batch anew.
 * rest_lines() then puts that account into lines, with the caller's function spelling each run as
 * a command. Nothing is kept between calls.
 */
#include "job/stops.h"

namespace flipwise {
namespace {

// The last glue goes before the last part only: with " and ", three parts read "a, b and c" and
// two read "a and b".
std::string joined(const std::vector<std::string>& parts, const std::string& last_glue) {
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k)
    text += (k == 0 ? "" : k + 1 == parts.size() ? last_glue : ", ") + parts[k];
  return text;
}

// The file is named only in a stack of several and the copy only when the file has more than one,
// so a plain job reads "sheets 5-8". Copies count from 0 in the plan and from 1 in the words.
std::string one_run(const SheetPlan& plan, const SheetRun& run, const StackNames& names) {
  std::string words;
  if (plan.input().files.size() > 1) words += names.files[static_cast<std::size_t>(run.file)] + " ";
  if (plan.input().files[static_cast<std::size_t>(run.file)].copies > 1)
    words += "copy " + std::to_string(run.copy + 1) + ", ";
  if (run.count == 1) return words + "sheet " + std::to_string(run.first);
  return words + "sheets " + std::to_string(run.first) + "-" + std::to_string(run.last());
}

int count_of(const std::vector<SheetRun>& runs) {
  int count = 0;
  for (const SheetRun& run : runs) count += run.count;
  return count;
}

// Everything from the first sheet of batch `batch` on: of one file, the
// rest of its copy and then its other copies, each a command; of a stack,
// one command with one flip.
std::vector<RestRun> from_batch(const SheetPlan& plan, int batch) {
  if (batch >= plan.batches()) return {};
  const PlanSides& sides = plan.sides();
  // A batch may begin in the middle of a copy, so its first sheet says which file, copy and page
  // to go on from.
  const SheetRun start = plan.batch(batch).sheets.front();
  const auto& files = plan.input().files;
  const StackFile& first = files[static_cast<std::size_t>(start.file)];
  std::vector<RestFile> rest{
      {start.file, plan.first_page_for(start.file, start.first), first.last, 1}};
  // Of 3 copies stopped in the second (copy 1) at sheet 5, one page a side, the entry above prints
  // from page 9 to the range's end once, and this one the whole range 3 - 1 - 1 = 1 time.
  if (start.copy + 1 < first.copies)
    rest.push_back({start.file, first.first, first.last, first.copies - start.copy - 1});
  for (std::size_t f = static_cast<std::size_t>(start.file) + 1; f < files.size(); ++f)
    if (plan.sheets_of(static_cast<int>(f)) > 0)
      rest.push_back({static_cast<int>(f), files[f].first, files[f].last, files[f].copies});
  if (files.size() > 1) return {{sides.fronts, sides.backs, rest}};
  std::vector<RestRun> runs;
  for (const RestFile& file : rest) runs.push_back({sides.fronts, sides.backs, {file}});
  return runs;
}

// The backs of the batch's sheets, as one command.
RestRun backs_of(const SheetPlan& plan, const PlannedBatch& batch) {
  // Backs only, one copy for each run: a copy cut by the batch needs just the pages of its sheets
  // in hand. In a booklet these widen to whole signatures.
  RestRun run{false, true, {}};
  for (const SheetRun& sheets : batch.sheets)
    run.files.push_back({sheets.file, plan.first_page_for(sheets.file, sheets.first),
                         plan.last_page_for(sheets.file, sheets.last()), 1});
  return run;
}

// The last sheet the turned stack feeds, when it has no back.
std::string no_back_of(const SheetPlan& plan, const PlannedBatch& batch, const StackNames& names) {
  if (batch.sheets.empty()) return {};
  const bool reversed = plan.sides().reverse;
  SheetRun last = reversed ? batch.sheets.front() : batch.sheets.back();
  // Fed in reverse, the batch's first sheet comes last; otherwise its last one does. Of a single
  // run 5-8 that is sheet 5 or sheet 8. last() depends on the count, so this must come before the
  // count is set to 1.
  last.first = reversed ? last.first : last.last();
  last.count = 1;
  if (plan.prints_on(last.file, Face::back, last.first)) return {};
  return one_run(plan, last, names);
}

// Today's words for a job of one batch: by its sides.
std::string sides_words(const SheetPlan& plan, const StackStop& stop, const std::string& name) {
  // Asked first: while a job's outcome is unknown, what is recorded of the fronts and backs can't
  // be stated as fact.
  if (!stop.open_jobs.empty())
    return "***** what of " + name + " is printed is not known: lpstat -W all shows job " +
           stop.open_jobs;
  if (stop.fronts == OnPaper::none && stop.backs == OnPaper::none)
    return "***** nothing of " + name + " was printed";
  if (!plan.sides().fronts) return "***** the backs of " + name + " were printed only in part";
  if (stop.fronts == OnPaper::in_part)
    return "***** the fronts of " + name + " were printed only in part" +
           (plan.sides().backs ? "; the backs were not" : "");
  return "***** the fronts of " + name + " were printed; the backs " +
         (stop.backs == OnPaper::none ? "were not" : "only in part");
}

// The words for a job of several batches: the sheets done, then the batch.
std::string batch_words(const SheetPlan& plan, const StackStop& stop, const StackNames& names,
                        const std::string& sheets) {
  // The batches before the stopped one, which is left out here and worded on its own below.
  const std::vector<SheetRun> done = sheets_of_batches(plan, 0, stop.batch);
  const bool one = count_of(plan.batch(stop.batch).sheets) == 1;
  std::string said;
  if (!done.empty())
    said = "***** " + sheets_named(plan, done, names) +
           (plan.input().files.size() > 1 ? "" : " of " + names.stack) +
           (count_of(done) > 1 ? " were" : " was") + " printed";
  std::string batch;
  if (!stop.open_jobs.empty())
    batch =
        "what of " + sheets + " is printed is not known: lpstat -W all shows job " + stop.open_jobs;
  else if (stop.fronts == OnPaper::in_part)
    batch = sheets + (one ? " was" : " were") + " printed only in part";
  else if (stop.fronts == OnPaper::whole && stop.backs == OnPaper::none)
    batch =
        sheets + (one ? " was printed on its front only" : " were printed on their fronts only");
  else if (stop.fronts == OnPaper::whole)
    batch = sheets + (one ? " was printed, its back only in part"
                          : " were printed, their backs only in part");
  // An empty `batch` adds nothing to the line: the finished sheets then stand alone, or, when
  // there are none, nothing was printed.
  if (said.empty())
    return batch.empty() ? "***** nothing of " + names.stack + " was printed" : "***** " + batch;
  return batch.empty() ? said : said + "; " + batch;
}

}  // namespace

std::string sheets_named(const SheetPlan& plan, const std::vector<SheetRun>& runs,
                         const StackNames& names) {
  std::vector<std::string> parts;
  for (const SheetRun& run : runs) parts.push_back(one_run(plan, run, names));
  return joined(parts, " and ");
}

std::vector<SheetRun> sheets_of_batches(const SheetPlan& plan, int from, int to) {
  std::vector<SheetRun> runs;
  for (int b = from; b < to && b < plan.batches(); ++b)
    for (const SheetRun& run : plan.batch(b).sheets) {
      // Batches cut a copy into runs, and these are joined again for the words: 1-150 and 151-300
      // of the same copy become 1-300. Another file or copy begins a new run even if its numbers
      // follow on.
      if (!runs.empty() && runs.back().file == run.file && runs.back().copy == run.copy &&
          runs.back().last() + 1 == run.first)
        runs.back().count += run.count;
      else
        runs.push_back(run);
    }
  return runs;
}

StopAccount account_of(const SheetPlan& plan, const StackStop& stop, const StackNames& names) {
  StopAccount account;
  // Past the last batch there is no rest to tell of, and the account stays empty.
  if (stop.batch >= plan.batches()) return account;
  const PlannedBatch batch = plan.batch(stop.batch);
  account.batch_sheets = sheets_named(plan, batch.sheets, names);
  account.printed = plan.batched() ? batch_words(plan, stop, names, account.batch_sheets)
                                   : sides_words(plan, stop, names.stack);
  // In a later batch the stack has begun even if this batch has not, since sheets before it are
  // printed and the same command would print them twice.
  const bool begun = stop.batch > 0 || stop.fronts != OnPaper::none ||
                     stop.backs != OnPaper::none || !stop.open_jobs.empty();
  if (!begun) return account;  // the same command again
  const bool fronts_out = stop.fronts == OnPaper::whole && stop.open_jobs.empty();
  // The fronts are known to be whole and no back has been printed, so the sheets can still be
  // used. Both ways on are given: the backs in hand followed by the later batches, or this batch
  // and all after it on fresh paper.
  if (fronts_out && stop.backs == OnPaper::none && plan.sides().backs) {
    account.backs_in_hand = {backs_of(plan, batch)};
    account.no_back = no_back_of(plan, batch, names);
    account.rest = from_batch(plan, stop.batch + 1);
    account.set_aside = from_batch(plan, stop.batch);
    return account;
  }
  // Printed only in part, or not known: the batch begins again on fresh paper.
  account.spoiled = stop.batch > 0 ? stop.fronts != OnPaper::none || !stop.open_jobs.empty() : true;
  // With `set_aside` left empty, rest_lines() gives no command at all.
  if (!plan.sides().fronts) return account;  // its sheets in hand are spoiled
  account.set_aside = from_batch(plan, stop.batch);
  return account;
}

// Gives an empty string when the account holds no runs; otherwise each line ends with a line feed.
// Backs in hand are told first, with setting the sheets aside as the alternative.
std::string rest_lines(const StopAccount& account,
                       const std::function<std::string(const RestRun&)>& command) {
  const auto commands = [&command](const std::vector<RestRun>& runs) {
    std::vector<std::string> lines;
    for (const RestRun& run : runs) lines.push_back(command(run));
    return joined(lines, ", then ");
  };
  std::string said;
  if (!account.backs_in_hand.empty()) {
    said = "***** to print the rest, put " + account.batch_sheets +
           " back in for their backs: " + commands(account.backs_in_hand) + "\n";
    // Such a sheet is fed last, so it stays in the tray once the backs are printed, and would be
    // drawn by the next job if left there.
    if (!account.no_back.empty())
      said += "***** " + account.no_back + " has no back: take it out of the tray after them\n";
    if (!account.rest.empty()) said += "***** then: " + commands(account.rest) + "\n";
    said += "***** or, with " + account.batch_sheets +
            " set aside: " + commands(account.set_aside) + "\n";
    return said;
  }
  if (account.set_aside.empty()) return said;
  if (account.spoiled)
    return "***** to print the rest, with " + account.batch_sheets +
           " set aside: " + commands(account.set_aside) + "\n";
  return "***** to print the rest: " + commands(account.set_aside) + "\n";
}

}  // namespace flipwise
