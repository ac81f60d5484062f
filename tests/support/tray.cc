/*
 * Checks two-pass duplex printing on a paper model: sheets move between an input stack, an output
 * stack and a finished pile, and each remembers what landed on its two faces. Captured printer
 * bytes are cut into pages and jobs, then run through a Tray, with the stack turned before a job
 * of backs. Separately, the page ranges, copies and layout of a request are turned into the sheets
 * it ought to give. The two results meet in wrong_sheets, which reports the first difference as
 * text, so the model must be emptied before it is compared.
 */
#include "tray.h"

#include <algorithm>
#include <cstdlib>

namespace flipwise::testing {

// A right place of 0 drops the bar: places 3 and 4 of the first file show as "file 0 copy 0 page
// 3|4", place 3 alone as "page 3".
std::string describe(const std::optional<Printed>& face) {
  if (!face) return "nothing";
  std::string text = "file " + std::to_string(face->file) + " copy " + std::to_string(face->copy) +
                     " page " + std::to_string(face->page);
  return face->right ? text + "|" + std::to_string(face->right) : text;
}

// Each side draws one sheet, from the front of the input or fresh when that is empty, so a blank
// side uses up a sheet too and keeps later sides aligned with their fronts.
void Tray::print(const std::vector<std::optional<Printed>>& sides) {
  for (const std::optional<Printed>& side : sides) {
    Sheet sheet;
    if (!input_.empty()) {
      sheet = input_.front();
      input_.pop_front();
    }
    std::optional<Printed>& face = sheet.turned ? sheet.second : sheet.first;
    // On a collision the face keeps its first print, and the sheet still goes to the output.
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

// After fronts 1, 3, 5, `last_first` feeds the sheet of 5 first; otherwise the reversal makes the
// sheet of 1 come first. Sheets still in the input stay beneath the returned ones and are fed
// after them.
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

// These sheets never reach the finished pile, so wrong_sheets finds them missing if they were
// expected.
void Tray::set_aside() { output_.clear(); }

// Sheets waiting in the input count as finished if they carry print, such as the last front of an
// odd page count, which gets no back. Unprinted ones are dropped.
void Tray::empty_tray() {
  take_out();
  for (const Sheet& sheet : input_)
    if (sheet.first || sheet.second) finished_.push_back(sheet);
  input_.clear();
}

// An open range leaves its end empty: 5 pages from page 3, one copy, gives "[5 pages -a3- -n1]".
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

namespace {

// A face of places, or none when every place is blank.
std::optional<Printed> face_of(int file, int copy, int left, int right) {
  if (left == 0 && right == 0) return std::nullopt;
  return Printed{file, copy, left, right};
}

void one_up(const Asked& asked, int f, const AskedFile& file, std::vector<ExpectedSheet>& sheets) {
  int low = std::max(file.first, 1), high = file.last ? *file.last : file.pages;
  // Printing both sides widens the range to whole sheets: 2-3 of 5 pages becomes 1-4. The cap
  // below then undoes any widening past the last page.
  if (asked.fronts && asked.backs) {
    if (low % 2 == 0) --low;
    if (file.last && high % 2 != 0) ++high;
  }
  high = std::min(high, file.pages);
  for (int copy = 0; copy < file.copies; ++copy)
    for (int page = low; page <= high; ++page) {
      const Printed here{f, copy, page};
      if (page % 2 != 0) {
        sheets.push_back({here, std::nullopt});
      } else if (asked.backs) {
        // Its front is that of the sheet it shares, in the range or not.
        if (page == low) sheets.push_back({{here.file, copy, page - 1}, std::nullopt});
        // The sheet is there already: the odd page just before pushed it, or the line above did
        // when the range starts on an even page.
        sheets.back().back = here;
      }
    }
}

void two_up(const Asked& asked, int f, const AskedFile& file, std::vector<ExpectedSheet>& sheets) {
  int low = std::max(file.first, 1), high = file.last ? *file.last : file.pages;
  // Four pages share a sheet, so 6-6 of 10 pages widens to 5-8, which is sheet 2 alone.
  if (asked.fronts && asked.backs) {
    low -= (low - 1) % 4;
    if (file.last && high % 4 != 0) high += 4 - high % 4;
  }
  high = std::min(high, file.pages);
  const auto in = [&](int page) { return page >= low && page <= high ? page : 0; };
  const auto exists = [&](int page) { return page <= file.pages ? page : 0; };
  for (int copy = 0; copy < file.copies; ++copy)
    for (int sheet = (low + 3) / 4; low <= high && sheet <= (high + 3) / 4; ++sheet) {
      const int first = 4 * sheet - 3;
      std::optional<Printed> front = face_of(f, copy, in(first), in(first + 1));
      const std::optional<Printed> back = face_of(f, copy, in(first + 2), in(first + 3));
      // With fronts alone the range is not widened, so a sheet whose front lies wholly outside it
      // is left out.
      if (!asked.backs && !front) continue;
      // The backs alone: the sheet is in hand, its front printed already.
      if (!asked.fronts) front = face_of(f, copy, exists(first), exists(first + 1));
      sheets.push_back({*front, asked.backs ? back : std::nullopt});
    }
}

void booklet(const Asked& asked, int f, const AskedFile& file, std::vector<ExpectedSheet>& sheets) {
  const int low = std::max(file.first, 1);
  const int high = std::min(file.last ? *file.last : file.pages, file.pages);
  if (high < low) return;
  // Rounds up to whole sheets of four places: 6 pages need 2 sheets, and the two places past the
  // end stay blank.
  const int all = (high - low + 4) / 4;
  const int per = asked.signature > 0 ? asked.signature : all;
  // Maps a place in the booklet, counted from 1, to a page of the range, or to 0 past its end.
  const auto page = [&](int at) { return low + at - 1 <= high ? low + at - 1 : 0; };
  for (int copy = 0; copy < file.copies; ++copy)
    for (int start = 0; start < all; start += per) {
      const int n = std::min(per, all - start), offset = 4 * start;
      // For n = 2 the sheets are 8|1 with 2|7, then 6|3 with 4|5. The right place of a front
      // always holds a page, since even the last signature has more than 4(n - 1) of them; that
      // makes dereferencing `front` valid.
      for (int t = 1; t <= n; ++t) {
        const std::optional<Printed> front =
            face_of(f, copy, page(offset + 4 * n - 2 * t + 2), page(offset + 2 * t - 1));
        const std::optional<Printed> back =
            face_of(f, copy, page(offset + 2 * t), page(offset + 4 * n - 2 * t + 1));
        sheets.push_back({*front, asked.backs ? back : std::nullopt});
      }
    }
}

}  // namespace

// Booklet wins when two_up is set as well. Files are numbered from 0 in request order, which must
// agree with the numbers the page reader gives.
std::vector<ExpectedSheet> expected_sheets(const Asked& asked) {
  std::vector<ExpectedSheet> sheets;
  for (std::size_t f = 0; f < asked.files.size(); ++f) {
    const int file = static_cast<int>(f);
    if (asked.booklet)
      booklet(asked, file, asked.files[f], sheets);
    else if (asked.two_up)
      two_up(asked, file, asked.files[f], sheets);
    else
      one_up(asked, file, asked.files[f], sheets);
  }
  return sheets;
}

// Undoes the booklet order: 8|1, 2|7, 6|3, 4|5 reads back as 1 to 8, with 0 for a blank place.
// `signature` must be the one the sheets were laid out with; 0 takes them all as one fold.
std::vector<int> folded_and_read(const std::vector<ExpectedSheet>& sheets, int signature) {
  std::vector<int> pages;
  const auto place = [](const std::optional<Printed>& face, bool right) {
    return !face ? 0 : right ? face->right : face->page;
  };
  const int count = static_cast<int>(sheets.size());
  const int per = signature > 0 ? signature : count;
  for (int start = 0; start < count; start += per) {
    const int n = std::min(per, count - start);
    const auto sheet = [&](int t) -> const ExpectedSheet& {
      return sheets[static_cast<std::size_t>(start + t)];
    };
    // Opened from the outside in: the right of each front, the left of its
    // back; past the middle, the right of each back, the left of its front.
    for (int t = 0; t < n; ++t) {
      pages.push_back(place(sheet(t).front, true));
      pages.push_back(place(sheet(t).back, false));
    }
    for (int t = n - 1; t >= 0; --t) {
      pages.push_back(place(sheet(t).back, true));
      pages.push_back(place(sheet(t).front, false));
    }
  }
  return pages;
}

namespace {

bool same_face(const std::optional<Printed>& a, const std::optional<Printed>& b, bool by_copy) {
  if (!a || !b) return !a && !b;
  return a->file == b->file && a->page == b->page && a->right == b->right &&
         (!by_copy || a->copy == b->copy);
}

}  // namespace

// An empty result means a match. The order of sheets does not matter, but first must match front
// and second must match back.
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
    // Each match is used up, so two equal copies need two finished sheets, even when `by_copy` is
    // false.
    finished.erase(found);
  }
  if (!finished.empty())
    return "a sheet that should not be: " + describe(finished.front().first) + " and " +
           describe(finished.front().second);
  return {};
}

// Reads a letter as the file and the number after it as the page: "  B12" is file 1, page 12. The
// copy is always 0, as the text does not tell copies apart.
std::optional<Printed> lettered_page(const std::string& first_line) {
  const std::size_t start = first_line.find_first_not_of(' ');
  if (start == std::string::npos || first_line[start] < 'A' || first_line[start] > 'Z')
    return std::nullopt;
  return Printed{first_line[start] - 'A', 0, std::atoi(first_line.c_str() + start + 1)};
}

// CR FF ends a page, and bytes after the last one are ignored. The first line that `page_of`
// recognises names the page; if none does, the page is blank.
std::vector<std::optional<Printed>> sides_of(const std::string& stream, const PageOf& page_of,
                                             int pages_a_side) {
  std::vector<std::optional<Printed>> pages;
  for (std::size_t from = 0, end; (end = stream.find("\r\f", from)) != std::string::npos;
       from = end + 2) {
    std::optional<Printed> page;
    for (std::size_t at = from; at < end && !page;) {
      const std::size_t line_end = std::min(stream.find('\r', at), end);
      page = page_of(stream.substr(at, line_end - at));
      // Steps over the CR and the line feed expected after it.
      at = line_end + 2;
    }
    pages.push_back(page);
  }
  if (pages_a_side == 1) return pages;
  std::vector<std::optional<Printed>> sides;
  // Pages pair up as left and right: 3, 4, 5 give the sides 3|4 and 5 alone. File and copy come
  // from the left page, or from the right when the left is blank.
  for (std::size_t k = 0; k < pages.size(); k += 2) {
    const std::optional<Printed>& left = pages[k];
    const std::optional<Printed> right = k + 1 < pages.size() ? pages[k + 1] : std::nullopt;
    const std::optional<Printed>& named = left ? left : right;
    if (!named)
      sides.emplace_back();
    else
      sides.push_back(
          Printed{named->file, named->copy, left ? left->page : 0, right ? right->page : 0});
  }
  return sides;
}

// Starts a new job whenever the stream changes between odd and even pages: 1, 3, 5, 2, 4 becomes a
// job of fronts and a job of backs. A blank page counts as a back.
std::vector<PrinterJob> jobs_of_stream(const std::string& stream, const PageOf& page_of) {
  std::vector<PrinterJob> jobs;
  std::size_t from = 0;
  for (std::size_t end; (end = stream.find("\r\f", from)) != std::string::npos; from = end + 2) {
    // The piece includes its own CR FF, so sides_of returns at least one entry and [0] exists.
    const std::optional<Printed> page = sides_of(stream.substr(from, end + 2 - from), page_of)[0];
    const bool back = !page || page->page % 2 == 0;
    if (jobs.empty() || jobs.back().backs != back) jobs.push_back({back, {}});
    jobs.back().bytes += stream.substr(from, end + 2 - from);
  }
  return jobs;
}

Tray through_a_tray(const std::vector<PrinterJob>& jobs, bool last_first, const PageOf& page_of,
                    int pages_a_side) {
  Tray tray;
  for (const PrinterJob& job : jobs) {
    // Fronts gather in the output until a job of backs turns them over. Any sheet those backs do
    // not use stays in the input, and the next job prints on it first.
    if (job.backs) tray.turn_and_put_back(last_first);
    tray.print(sides_of(job.bytes, page_of, pages_a_side));
    if (job.backs) tray.take_out();
  }
  tray.empty_tray();
  return tray;
}

}  // namespace flipwise::testing
