#include "tray.h"

#include <algorithm>
#include <cstdlib>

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

void Tray::set_aside() { output_.clear(); }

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

std::optional<Printed> lettered_page(const std::string& first_line) {
  const std::size_t start = first_line.find_first_not_of(' ');
  if (start == std::string::npos || first_line[start] < 'A' || first_line[start] > 'Z')
    return std::nullopt;
  return Printed{first_line[start] - 'A', 0, std::atoi(first_line.c_str() + start + 1)};
}

std::vector<std::optional<Printed>> sides_of(const std::string& stream, const PageOf& page_of) {
  std::vector<std::optional<Printed>> sides;
  for (std::size_t from = 0, end; (end = stream.find("\r\f", from)) != std::string::npos;
       from = end + 2) {
    std::optional<Printed> page;
    for (std::size_t at = from; at < end && !page;) {
      const std::size_t line_end = std::min(stream.find('\r', at), end);
      page = page_of(stream.substr(at, line_end - at));
      at = line_end + 2;
    }
    sides.push_back(page);
  }
  return sides;
}

std::vector<PrinterJob> jobs_of_stream(const std::string& stream, const PageOf& page_of) {
  std::vector<PrinterJob> jobs;
  std::size_t from = 0;
  for (std::size_t end; (end = stream.find("\r\f", from)) != std::string::npos; from = end + 2) {
    const std::optional<Printed> page = sides_of(stream.substr(from, end + 2 - from), page_of)[0];
    const bool back = !page || page->page % 2 == 0;
    if (jobs.empty() || jobs.back().backs != back) jobs.push_back({back, {}});
    jobs.back().bytes += stream.substr(from, end + 2 - from);
  }
  return jobs;
}

Tray through_a_tray(const std::vector<PrinterJob>& jobs, bool last_first, const PageOf& page_of) {
  Tray tray;
  for (const PrinterJob& job : jobs) {
    if (job.backs) tray.turn_and_put_back(last_first);
    tray.print(sides_of(job.bytes, page_of));
    if (job.backs) tray.take_out();
  }
  tray.empty_tray();
  return tray;
}

}  // namespace flipwise::testing
