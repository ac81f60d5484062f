// Sheets printed again after a jam: asked once a side has printed at a
// terminal, and printed as they were the first time.
#include <algorithm>

#include "job/stack.h"

namespace flipwise {
namespace {

// Reads a line of keys up to Enter, with Backspace taking back the last
// one; false when the keys cannot be read.
bool read_line(Keyboard& keys, std::string& line) {
  for (int key = keys.read_key(true); key != enter_key; key = keys.read_key(true)) {
    if (key == no_key || keys.ended()) return false;
    if (key == 8 || key == 127) {
      if (!line.empty()) line.pop_back();
    } else if (key > 0 && line.size() < 40) {
      line.push_back(static_cast<char>(key));
    }
  }
  return true;
}

// Reads "4" or "4-6" into a range; false for anything else.
bool sheet_range(std::string text, int& first, int& last) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  std::size_t used = 0;
  const auto number = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - from < 7) ++end;
    used = end;
    return end > from ? std::stoi(text.substr(from, end - from)) : -1;
  };
  first = last = number(0);
  if (used < text.size() && text[used] == '-') last = number(used + 1);
  return first > 0 && last >= first && used == text.size();
}

// "pages 1, 3, 5", or for many "pages 1, 3, ..., 299": the pages on `face`
// of the runs' sheets, so that a page number is not taken for a sheet's.
std::string pages_on(const SheetPlan& plan, const std::vector<SheetRun>& runs, Face face) {
  std::vector<int> pages;
  for (const SheetRun& run : runs)
    for (int sheet = run.first; sheet <= run.last(); ++sheet)
      for (const int page : plan.pages_on(run.file, face, sheet).page)
        if (page != 0) pages.push_back(page);
  if (pages.empty()) return "blank";
  std::string words = pages.size() == 1 ? "page " : "pages ";
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (pages.size() > 4 && k == 2) {
      words.append(", ...");
      k = pages.size() - 1;
    }
    if (k > 0) words.append(", ");
    words.append(std::to_string(pages[k]));
  }
  return words;
}

// The runs of `batch` that hold sheets `first` to `last` of one file's copy.
std::vector<SheetRun> runs_holding(const PlannedBatch& batch, int first, int last) {
  std::vector<SheetRun> found;
  for (const SheetRun& run : batch.sheets)
    if (first >= run.first && last <= run.last())
      found.push_back({run.file, run.copy, first, last - first + 1});
  return found;
}

// Of sheets that several files or copies of the batch have, which: asked
// with a key for each. Gives its index, or -1 when the keys fail (said).
int which_one(Stack& stack, const std::vector<SheetRun>& runs) {
  Keyboard& keys = stack.io().keys;
  std::string question = "***** of which:";
  for (std::size_t k = 0; k < runs.size() && k < 9; ++k)
    question +=
        " (" + std::to_string(k + 1) + ") " + sheets_named(stack.plan, {runs[k]}, stack.names);
  for (;;) {
    ask(keys, stack.err(), question + " ?");
    const int key = keys.read_key(true);
    keys.answered();
    stack.err() << '\n';
    if (key == no_key || keys.ended()) {
      say_keys_failed(keys, stack.err());
      return -1;
    }
    const int chosen = key - '1';
    if (chosen >= 0 && chosen < static_cast<int>(std::min<std::size_t>(runs.size(), 9)))
      return chosen;
  }
}

enum class Again { none, sheets, failed };

// Asks, once, whether every sheet of the side just printed came out right,
// or which of the batch's to print again (Enter: none); asks again for an
// answer that names none of them. Fails (said) when the keys cannot be read.
Again ask_again(Stack& stack, const PlannedBatch& batch, Face face, SheetRun& chosen) {
  Keyboard& keys = stack.io().keys;
  const std::string printed = sheets_named(stack.plan, batch.sheets, stack.names);
  const SheetRun& start = batch.sheets.front();
  const std::string example =
      std::to_string(start.first) +
      (start.count > 1 ? " or " + std::to_string(start.first) + "-" +
                             std::to_string(std::min(start.last(), start.first + 2))
                       : "");
  for (;;) {
    ask(keys, stack.err(),
        "***** printed: " + printed + " (" + pages_on(stack.plan, batch.sheets, face) +
            ")\n***** all out right? Enter, or the sheets to print again (e.g. " + example + "):");
    std::string reply;
    const bool read = read_line(keys, reply);
    keys.answered();
    stack.err() << '\n';
    if (!read) {
      say_keys_failed(keys, stack.err());
      return Again::failed;
    }
    if (reply.find_first_not_of(' ') == std::string::npos) return Again::none;
    int first = 0, last = 0;
    const std::vector<SheetRun> runs = sheet_range(reply, first, last)
                                           ? runs_holding(batch, first, last)
                                           : std::vector<SheetRun>{};
    if (runs.size() == 1) {
      chosen = runs.front();
      return Again::sheets;
    }
    if (runs.size() > 1) {
      const int which = which_one(stack, runs);
      if (which < 0) return Again::failed;
      chosen = runs[static_cast<std::size_t>(which)];
      return Again::sheets;
    }
    stack.err() << "***** the sheets printed are " << printed << ": name one (" << start.first
                << ") or several of one run (" << start.first << "-" << start.last()
                << "), or press Enter\n";
  }
}

}  // namespace

bool print_kept_fronts(Stack& stack, const std::vector<SheetRun>& runs) {
  if (!begin_output(stack)) return page_written(stack);
  for (const SheetRun& run : runs) {
    FileProgress& file = stack.files[static_cast<std::size_t>(run.file)];
    if (stack.plan.pages_a_side() > 1) {
      // Put together place by place; a booklet's from all its pages held.
      PageStore& kept = stack.plan.booklet() ? *file.backs : *file.fronts;
      for (int sheet = run.first; sheet <= run.last(); ++sheet)
        if (!print_side_from(stack, kept, run.file, Face::front, sheet)) return false;
      continue;
    }
    const int first_kept = stack.plan.place_of(stack.plan.lowest(run.file) + 1).sheet;
    if (!file.fronts->copy_out(run.first - first_kept, run.count, false, stack.out)) {
      if (!file.fronts->failed()) return page_written(stack);
      stack.err() << "***** " << file.fronts->failure() << '\n';
      return false;
    }
    if (!page_written(stack)) return false;
  }
  return true;
}

bool answer_after(Stack& stack, const PlannedBatch& batch, bool after_backs) {
  if (!stack.files.front().fronts || !stack.waited_to_the_end) return true;
  SheetRun chosen;
  const Again again = ask_again(stack, batch, after_backs ? Face::back : Face::front, chosen);
  if (again != Again::sheets) return again == Again::none;
  stack.again = sheets_named(stack.plan, {chosen}, stack.names);
  stack.again_count = chosen.count;
  const std::string which = ", " + stack.again + " again";
  stack.out.set_part(stack.title + " (fronts" + which + ")", false);
  if (!print_kept_fronts(stack, {chosen}) ||
      !hand_over(stack, "fronts", chosen.count, false, which))
    return false;
  std::ostream& err = stack.err();
  err << "***** put the new " << stack.again << " in the place of the spoiled "
      << (chosen.count == 1 ? "one" : "ones") << (after_backs ? ", then" : "") << '\n';
  if (after_backs) {
    // The flip for these alone, then their backs, as they printed before.
    PlannedBatch sheets;
    sheets.index = batch.index;
    sheets.sheets = {chosen};
    sheets.flip = true;
    PlannedJob backs{Face::back, stack.plan.sides().reverse, {chosen}};
    int fed = 0;
    stack.out.set_part(stack.title + " (backs" + which + ")", true);
    if (!turn_the_sheets(stack, sheets, stack.again) || !print_backs(stack, backs, fed) ||
        !hand_over(stack, "backs", fed, false, which))
      return false;
  }
  stack.again.clear();
  return true;
}

}  // namespace flipwise
