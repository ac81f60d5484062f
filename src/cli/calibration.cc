#include "cli/calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/settings_file.h"
#include "job/keyboard.h"
#include "platform/process.h"
#include "platform/unnamed_file.h"

namespace flipwise {
namespace {

// The digits, 5 wide and 7 high.
const char* const digit_rows[4][7] = {
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {" ### ", "#   #", "    #", "  ## ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}};

// Page `number` (1 to 4): an arrow up to the top edge, its side, the digit
// twice as large each way.
std::string page(int number) {
  const char* side = number % 2 ? "front" : "back";
  std::string text = "        ^\n       /|\\\n        |\n        |    " + std::string(side) +
                     ", top edge\n        |\n\n";
  for (const char* row : digit_rows[number - 1]) {
    std::string wide = "      ";
    for (const char* c = row; *c; ++c) wide += std::string(2, *c == '#' ? '#' : ' ');
    wide.erase(wide.find_last_not_of(' ') + 1);
    text += wide + "\n" + wide + "\n";
  }
  return text + "\n      page " + std::to_string(number) + ", the " + side + " of sheet " +
         std::to_string((number + 1) / 2) + "\n";
}

// Asks until one of `keys` is typed (folded); 0 when the keys cannot be
// read or have ended, said on `err` with nothing stored.
char ask_key(Keyboard& keys, std::ostream& err, const std::string& question,
             std::string_view allowed) {
  for (;;) {
    ask(keys, err, question);
    const int key = keys.read_key(true);
    keys.answered();
    err << '\n';
    if (key == no_key) {
      say_keys_failed(keys, err);
      err << "***** nothing was stored\n";
      return 0;
    }
    if (keys.ended()) {
      err << "***** the keys ended: nothing was stored\n";
      return 0;
    }
    const char folded = static_cast<char>(std::tolower(key));
    if (allowed.find(folded) != std::string_view::npos) return folded;
  }
}

// Asks how many sheets the tray holds, for jobs printed in batches: digits
// and Enter (Enter alone: no batches). False when the keys cannot be read
// or have ended, said, with nothing stored.
bool ask_tray(Keyboard& keys, std::ostream& err, int& sheets) {
  for (;;) {
    ask(keys, err, "***** how many sheets does the tray hold? (Enter: no batches) ");
    std::string digits;
    int key = keys.read_key(true);
    for (; key != enter_key && key != no_key && !keys.ended(); key = keys.read_key(true)) {
      if (key == 8 || key == 127) {
        if (!digits.empty()) digits.pop_back();
      } else if (digits.size() < 5) {
        digits.push_back(static_cast<char>(key));
      }
    }
    keys.answered();
    err << '\n';
    if (key == no_key) {
      say_keys_failed(keys, err);
      err << "***** nothing was stored\n";
      return false;
    }
    if (keys.ended()) {
      err << "***** the keys ended: nothing was stored\n";
      return false;
    }
    if (digits.empty()) return true;
    if (digits.find_first_not_of("0123456789") == std::string::npos && std::stoi(digits) > 0 &&
        std::stoi(digits) <= most_batch_sheets) {
      sheets = std::stoi(digits);
      return true;
    }
    err << "***** a tray holds from 1 to " << most_batch_sheets << " sheets\n";
  }
}

// The lines of a settings file's text, without their ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// True when `line` is a printer line for `queue` (names of queues ignore
// case), split into `words`.
bool for_queue(std::string_view line, const std::string& queue, std::vector<std::string>& words) {
  return split_words(line, words) && words.size() >= 2 && words[0] == "printer" &&
         same_queue(words[1], queue);
}

// `word` as a settings file reads it back: in single quotes when it holds
// a blank, a quote, a backslash or a comment sign.
std::string quoted(const std::string& word) {
  if (word.find_first_of(" \t'\"\\#") == std::string::npos && !word.empty()) return word;
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The file a settings path names: a link (into a folder of dotfiles, say)
// stays one, and the file it names is replaced.
std::string file_named(const std::string& path) {
  struct stat info {};
  std::error_code error;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

std::string cause_at(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Makes sure a folder's new entries are on the disk.
bool sync_folder(const std::string& folder, std::string& why) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = cause_at(folder, errno);
    return false;
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // a file system that cannot
  if (!synced) why = cause_at(folder, errno);
  ::close(fd);
  return synced;
}

// The new text, in a file of its own made beside the old one: written,
// on the disk, with the old file's mode and owner. Without `text`, only
// whether all of that can be done, and the file goes again.
bool write_beside(const std::string& path, const struct stat* old, const std::string* text,
                  std::string& made, std::string& why) {
  const std::filesystem::path place(path);
  std::error_code error;
  if (place.has_parent_path()) std::filesystem::create_directories(place.parent_path(), error);
  std::string name = path + "-XXXXXX.new";
  // Made with O_EXCL: nothing of the user's beside it is taken or followed.
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    why = "cannot make a file beside " + cause_at(path, errno);
    return false;
  }
  made = name;
  const mode_t mode = old ? old->st_mode & 07777 : 0644;
  bool done =
      (!text || write_all(fd, *text)) && (!text || ::fsync(fd) == 0) && ::fchmod(fd, mode) == 0;
  // Root calibrating for a user leaves the file the user's.
  if (done && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
    done = ::fchown(fd, old->st_uid, old->st_gid) == 0;
  int error_number = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error_number = errno;
  }
  if (!done) why = cause_at(name, error_number);
  return done;
}

// Removes the file made beside the settings file; when it cannot, says so,
// for the user to remove it.
void remove_made(const std::string& made, std::string& why) {
  if (::unlink(made.c_str()) == 0 || errno == ENOENT) return;
  why += (why.empty() ? "" : "; ") + std::string("cannot remove ") + made + ": " +
         std::strerror(errno) + " (delete it)";
}

// Whether a file of the old one's mode and owner can be made in its
// folder: tried on a file with no name, which leaves nothing behind
// however it ends, or where the file system has none, on one that goes
// again.
bool can_store(const std::string& path, const struct stat* old, std::string& why) {
  const std::filesystem::path place(path);
  const std::string folder = place.has_parent_path() ? place.parent_path().string() : ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string made;
    const bool done = write_beside(path, old, nullptr, made, why);
    if (!made.empty()) remove_made(made, why);
    return done && why.empty();
  }
  if (fd < 0) {
    why = "cannot make a file beside " + cause_at(path, errno);
    return false;
  }
  bool done = ::fchmod(fd, old ? old->st_mode & 07777 : 0644) == 0;
  if (done && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
    done = ::fchown(fd, old->st_uid, old->st_gid) == 0;
  if (!done) why = cause_at(path, errno);
  ::close(fd);
  return done;
}

enum class Stored { no, yes, yes_but_unsynced };

// Writes `text` to `path` whole or not at all: a file of its own beside
// the old one, renamed over it, the folder then synced. On any failure
// before the rename the old file stays whole, and nothing is left beside
// it; a folder that cannot be synced after it leaves the new file stored.
// Without `text`, only tries that all of it can be done (so that answers
// that could not be kept waste no paper).
Stored store(const std::string& named, const std::string* text, std::string& why) {
  const std::string path = file_named(named);
  struct stat old {};
  const bool there = ::stat(path.c_str(), &old) == 0;
  if (!there && errno != ENOENT) {
    why = cause_at(path, errno);
    return Stored::no;
  }
  if (there && !S_ISREG(old.st_mode)) {
    why = path + ": not a settings file (" + not_regular(old) + ")";
    return Stored::no;
  }
  if (!text) return can_store(path, there ? &old : nullptr, why) ? Stored::yes : Stored::no;
  std::string made;
  bool done = write_beside(path, there ? &old : nullptr, text, made, why);
  if (done && std::rename(made.c_str(), path.c_str()) != 0) {
    why = cause_at(path, errno);
    done = false;
  }
  if (!done) {
    if (!made.empty()) remove_made(made, why);
    return Stored::no;
  }
  const std::filesystem::path place(path);
  if (!sync_folder(place.has_parent_path() ? place.parent_path() : ".", why))
    return Stored::yes_but_unsynced;
  return Stored::yes;
}

// Prints the four pages with `settings`, and at the flip asks how the
// operator put the sheets back.
JobResult print_test(Run& run, const Settings& settings, Calibration& found) {
  std::ostream& err = run.err;
  Opened<UnnamedFile> scratch = UnnamedFile::create("the calibration's pages");
  if (!scratch || !write_all(scratch.value->fd(), calibration_pages())) {
    err << "***** "
        << (scratch ? std::string("cannot write the calibration's pages: ") + std::strerror(errno)
                    : scratch.cause)
        << '\n';
    return JobResult::failed;
  }
  Keyboard& keys = run_keyboard(run);
  const Settings saved = run.settings;
  run.settings = settings;
  run.shown_name = "the calibration";
  run.at_the_flip = [&] {
    err << "***** take the two sheets and put them back in the printer the way you believe is "
           "right for their backs, then say how:\n";
    const char side = ask_key(keys, err, "      printed side (d)own or (u)p ?", "du");
    const char edge = side ? ask_key(keys, err, "      top edge in (f)irst or (l)ast ?", "fl") : 0;
    if (!edge) return false;
    found.printed_side_up = side == 'u';
    found.top_edge_first = edge == 'f';
    return true;
  };
  const JobResult printed = run_job(run, "/proc/self/fd/" + std::to_string(scratch.value->fd()));
  run.shown_name.clear();
  run.at_the_flip = nullptr;
  run.settings = saved;
  return printed;
}

}  // namespace

std::string calibration_pages() {
  std::string pages;
  for (int number = 1; number <= 4; ++number) pages += (number > 1 ? "\f" : "") + page(number);
  return pages;
}

std::string printer_line(const std::string& queue, const Calibration& found, bool rendered,
                         const std::vector<std::string>& kept) {
  std::string line = "printer " + quoted(queue) +
                     " --stack=" + (found.printed_side_up ? "up" : "down") + "," +
                     (found.top_edge_first ? "first" : "last");
  // The raw stream cannot be turned: the operator turns the stack instead.
  if (found.backs_upside_down && !rendered) line += ",turned";
  const bool turn = found.backs_upside_down && rendered;
  if (rendered) line += " -mpdf";
  if (found.backs_reversed || turn)
    line += std::string(" -e") + (found.backs_reversed ? "r" : "") + (turn ? "u" : "");
  if (found.tray_sheets > 0) line += " -k" + std::to_string(found.tray_sheets);
  for (const std::string& option : kept) line += " " + quoted(option);
  return line;
}

std::vector<std::string> kept_options(std::string_view text, const std::string& queue) {
  std::vector<std::string> kept;
  for (const std::string_view line : lines_of(text)) {
    std::vector<std::string> words;
    if (!for_queue(line, queue, words)) continue;
    for (std::size_t i = 2; i < words.size(); ++i) {
      const std::string& word = words[i];
      const char letter = word.size() > 1 ? static_cast<char>(std::tolower(word[1])) : '\0';
      if (!word.starts_with("--stack") && letter != 'e' && letter != 'm' && letter != 'k')
        kept.push_back(word);
    }
  }
  return kept;
}

std::string with_printer_line(std::string_view text, const std::string& queue,
                              const std::string& line) {
  std::string out;
  bool placed = false;
  for (const std::string_view current : lines_of(text)) {
    std::vector<std::string> words;
    if (!for_queue(current, queue, words)) {
      out.append(current).push_back('\n');
    } else if (!placed) {
      out += line + "\n";
      placed = true;
    }
  }
  if (!placed) out += line + "\n";
  return out;
}

JobResult calibrate(Run& run, std::string_view queue, const std::string& path) {
  std::ostream& err = run.err;
  if (path.empty()) {
    err << "***** there is no settings file to store the calibration in: FLIPWISE_CONFIG is "
           "empty and HOME is not set\n";
    return JobResult::failed;
  }
  // Answers that could not be kept would waste the sheets.
  std::string why;
  if (store(path, nullptr, why) != Stored::yes) {
    err << "***** the calibration cannot be stored: " << why << '\n';
    return JobResult::failed;
  }
  const Settings saved = run.settings;
  run.settings.destination = Destination::printer;
  run.settings.output_name.clear();
  run.settings.output_name_missing = false;
  if (!queue.empty()) run.settings.printer_queue = queue;
  const std::string printer = printer_queue(run);
  if (printer.empty()) {
    run.settings = saved;
    return JobResult::failed;
  }
  // The queue's own layout and form; both sides in page order, no question
  // before them, whatever the queue's line said of the order.
  Settings s = settings_for_queue(run, printer);
  run.settings = saved;
  s.destination = Destination::printer;
  s.output_name.clear();
  s.output_name_missing = false;
  s.printer_queue = printer;
  s.skip_dialogue = true;
  s.print_fronts = s.print_backs = true;
  s.reverse_backs = s.turn_backs = false;
  s.first_page = 1;
  s.last_page.reset();
  s.copies = 1;
  s.batch_sheets = 0;
  s.one_flip = false;
  s.stack = {};
  Calibration found;
  const JobResult printed = print_test(run, s, found);
  if (printed != JobResult::printed) return printed;
  Keyboard& keys = run_keyboard(run);
  say_on_signal("***** the calibration's two sheets were printed; nothing was stored\n");
  const char on_back = ask_key(keys, err, "***** is 2 on the back of 1? (y/n) ?", "yn");
  const char same_way =
      on_back ? ask_key(keys, err, "***** is 2 the same way up as 1? (y/n) ?", "yn") : 0;
  const bool tray = same_way && ask_tray(keys, err, found.tray_sheets);
  say_on_signal("");
  if (!tray) return JobResult::failed;
  found.backs_reversed = on_back == 'n';
  found.backs_upside_down = same_way == 'n';
  // Read again: what else is in the file may have changed during the test.
  std::string text;
  bool there = false;
  if (!settings_text(file_named(path), text, there, why)) {
    err << "***** the calibration cannot be stored: " << why << '\n';
    return JobResult::failed;
  }
  const std::string line =
      printer_line(printer, found, s.form == OutputForm::pdf, kept_options(text, printer));
  const std::string changed = with_printer_line(text, printer, line);
  const Stored stored = store(path, &changed, why);
  if (stored == Stored::no) {
    err << "***** the calibration cannot be stored: " << why << '\n';
    return JobResult::failed;
  }
  err << "***** stored in " << path << ": " << line << '\n'
      << "***** to undo it, delete that line from " << path << '\n';
  if (stored == Stored::yes) return JobResult::printed;
  err << "***** but its folder could not be synced (" << why
      << "): the line may be lost if the machine stops now\n";
  return JobResult::failed;
}

}  // namespace flipwise
