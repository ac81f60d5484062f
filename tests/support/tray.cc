#include "tray.h"

#include <algorithm>

namespace flipwise::testing {

std::string describe(const std::optional<Printed>& face) {
  if (!face) return "nothing";
  return "file " + std::to_string(face->file) + " copy " + std::to_string(face->copy) + " page " +
         std::to_string(face->page);
}

void Tray::print(const std::vector<std::optional<Printed>>& sides) {
  for (const std::optional<Printed>& side : sides) {
    Sheet sheet;
    if (!input_.empty()) {
      sheet = input_.front();
      input_.pop_front();
    }
    std::optional<Printed>& face = sheet.turned ? sheet.second : sheet.first;
    if (side && face)
      faults_.push_back(describe(side) + " printed over " + describe(face));
    else if (side)
      face = side;
    if (!sheet.first && !sheet.second)
      faults_.push_back("a fresh sheet fed through blank");
    else
      output_.push_back(sheet);
  }
}

void Tray::turn_and_put_back(bool last_first) {
  if (!last_first) std::reverse(output_.begin(), output_.end());
  // Pushed to the front one by one: the one pushed last is fed first.
  for (Sheet& sheet : output_) {
    sheet.turned = !sheet.turned;
    input_.push_front(sheet);
  }
  output_.clear();
}

void Tray::take_out() {
  finished_.insert(finished_.end(), output_.begin(), output_.end());
  output_.clear();
}

void Tray::empty_tray() {
  take_out();
  for (const Sheet& sheet : input_)
    if (sheet.first || sheet.second) finished_.push_back(sheet);
  input_.clear();
}

std::string describe(const Asked& asked) {
  std::string text = std::string(asked.fronts && asked.backs ? "both sides"
                                 : asked.fronts              ? "fronts"
                                                             : "backs") +
                     (asked.reverse ? " reversed" : "") + " -k" + std::to_string(asked.batch);
  for (const AskedFile& f : asked.files)
    text += " [" + std::to_string(f.pages) + " pages -a" + std::to_string(f.first) + "-" +
            (f.last ? std::to_string(*f.last) : "") + " -n" + std::to_string(f.copies) + "]";
  return text;
}

std::vector<ExpectedSheet> expected_sheets(const Asked& asked) {
  std::vector<ExpectedSheet> sheets;
  for (std::size_t f = 0; f < asked.files.size(); ++f) {
    const AskedFile& file = asked.files[f];
    int low = std::max(file.first, 1), high = file.last ? *file.last : file.pages;
    if (asked.fronts && asked.backs) {
      if (low % 2 == 0) --low;
      if (file.last && high % 2 != 0) ++high;
    }
    high = std::min(high, file.pages);
    for (int copy = 0; copy < file.copies; ++copy)
      for (int page = low; page <= high; ++page) {
        const Printed here{static_cast<int>(f), copy, page};
        if (page % 2 != 0) {
          sheets.push_back({here, std::nullopt});
        } else if (asked.backs) {
          // Its front is that of the sheet it shares, in the range or not.
          if (page == low) sheets.push_back({{here.file, copy, page - 1}, std::nullopt});
          sheets.back().back = here;
        }
      }
  }
  return sheets;
}

namespace {

bool same_face(const std::optional<Printed>& a, const std::optional<Printed>& b, bool by_copy) {
  if (!a || !b) return !a && !b;
  return a->file == b->file && a->page == b->page && (!by_copy || a->copy == b->copy);
}

}  // namespace

std::string wrong_sheets(const Tray& tray, const std::vector<ExpectedSheet>& expected,
                         bool by_copy) {
  if (!tray.faults().empty()) return tray.faults().front();
  std::vector<Sheet> finished = tray.finished();
  for (const ExpectedSheet& sheet : expected) {
    const auto found = std::find_if(finished.begin(), finished.end(), [&](const Sheet& s) {
      return same_face(s.first, sheet.front, by_copy) && same_face(s.second, sheet.back, by_copy);
    });
    if (found == finished.end())
      return "no sheet holds " + describe(sheet.front) + " and " + describe(sheet.back);
    finished.erase(found);
  }
  if (!finished.empty())
    return "a sheet that should not be: " + describe(finished.front().first) + " and " +
           describe(finished.front().second);
  return {};
}

}  // namespace flipwise::testing
