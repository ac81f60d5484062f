// A printer's paper, as the operator handles it: an input tray that feeds
// sheets (those put back in first, then fresh paper), an output tray, and
// the stack turned over and put back in for the backs. The tests judge a
// job by what ends up on each sheet, not by how the program decided it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace flipwise::testing {

// What is printed on one face: a page of one copy of one file; with two
// pages a side, `page` on the left and `right` on the right (0: left
// blank).
struct Printed {
  int file = 0;
  int copy = 0;
  int page = 0;
  int right = 0;
  bool operator==(const Printed&) const = default;
};

struct Sheet {
  std::optional<Printed> first, second;  // the face printed first, and the other
  bool turned = false;                   // the second face is up for printing
};

class Tray {
 public:
  // A job: each side takes the next sheet from the input tray (those put
  // back in first, then fresh paper) and prints on its face that is up; a
  // side with nothing feeds its sheet through blank.
  void print(const std::vector<std::optional<Printed>>& sides);
  // The operator takes the printed sheets out, turns the stack over and
  // puts it back in on top of whatever is in the tray: the first printed
  // sheet goes in first, or with `last_first` the last (a face-up tray).
  void turn_and_put_back(bool last_first);
  // The operator takes out the printed sheets as finished.
  void take_out();
  // At the end: the printed sheets left in the tray are taken out too, as
  // finished (their backs blank).
  void empty_tray();
  // The printed sheets not turned yet are set aside, spoiled: they are no
  // finished sheets.
  void set_aside();

  const std::vector<Sheet>& finished() const { return finished_; }
  // What went wrong with the paper, as a person would see it: a face
  // printed twice, a fresh sheet fed blank; empty when nothing.
  const std::vector<std::string>& faults() const { return faults_; }
  std::size_t sheets_in_tray() const { return input_.size(); }

 private:
  std::deque<Sheet> input_;  // the next to feed first
  std::vector<Sheet> output_;
  std::vector<Sheet> finished_;
  std::vector<std::string> faults_;
};

// "file 1 copy 2 page 7", for messages.
std::string describe(const std::optional<Printed>& face);

// A job as a person asks for it, to know what the paper should come to.
struct AskedFile {
  int pages = 0;
  int first = 1;  // -a
  std::optional<int> last;
  int copies = 1;  // -n
};
struct Asked {
  std::vector<AskedFile> files;
  bool fronts = true, backs = true, reverse = false;
  int batch = 0;         // -k
  bool two_up = false;   // --two-up
  bool booklet = false;  // --booklet[=signature]
  int signature = 0;
};
std::string describe(const Asked& asked);

// A finished sheet as a person reads it: its front and its back.
struct ExpectedSheet {
  Printed front;
  std::optional<Printed> back;
};

// The sheets a person expects, from the rules as the manual gives them:
// with both sides the range is widened to whole sheets (an odd page to an
// even one), sheet n holds pages 2n - 1 and 2n; each copy is sheets of its
// own. With the backs alone, the sheets in hand are those the range
// touches, their fronts printed already. Two pages a side: sheet n holds
// pages 4n - 3 and 4n - 2 on its front, 4n - 1 and 4n on its back, a place
// outside the range blank. A booklet: the pages asked for, in signatures
// of n sheets (the last with those left), whose sheet t holds the
// signature's pages 4n - 2t + 2 and 2t - 1 on its front, 2t and 4n - 2t + 1
// on its back, blank past the last page.
std::vector<ExpectedSheet> expected_sheets(const Asked& asked);

// The pages of a booklet as its reader turns them: the sheets of each
// signature (in order, the first outermost) folded in the middle, then
// the next signature; 0 for a blank page.
std::vector<int> folded_and_read(const std::vector<ExpectedSheet>& sheets, int signature);

// What is wrong with the finished sheets: a fault of the paper, a sheet
// that should not be, one missing; empty when every sheet is right.
// Without `by_copy` the copies of a page are not told apart (as on paper).
std::string wrong_sheets(const Tray& tray, const std::vector<ExpectedSheet>& expected,
                         bool by_copy = true);

// How a test's pages say what they are: the page a side holds, from the
// first line of text on it ("A7": file 0, page 7).
using PageOf = std::function<std::optional<Printed>(const std::string& first_line)>;
std::optional<Printed> lettered_page(const std::string& first_line);

// The sides of a raw stream, each ended by CR FF, as the pages on them
// (none for a blank side); with two pages a side, each two in turn.
std::vector<std::optional<Printed>> sides_of(const std::string& stream,
                                             const PageOf& page_of = lettered_page,
                                             int pages_a_side = 1);

// A job the printer got: the fronts or the backs, and its bytes.
struct PrinterJob {
  bool backs = false;
  std::string bytes;
};

// The jobs of one stream (a file, standard output): a job ends where its
// kind of side does, the fronts holding odd pages and the backs even ones
// or blanks.
std::vector<PrinterJob> jobs_of_stream(const std::string& stream,
                                       const PageOf& page_of = lettered_page);

// The jobs printed as the operator handles the paper: a backs job after
// the printed stack is turned and put back in (the last sheet first with
// `last_first`), the finished sheets taken out after it, and what is left
// in the tray at the end.
Tray through_a_tray(const std::vector<PrinterJob>& jobs, bool last_first,
                    const PageOf& page_of = lettered_page, int pages_a_side = 1);

}  // namespace flipwise::testing
