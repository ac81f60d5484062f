#include "cli/settings_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "cli/options.h"
#include "job/info_line.h"
#include "page/settings.h"

namespace flipwise {

// A non-null flipwise_config replaces the usual places altogether, and an empty one means no files
// at all. Otherwise the system's file comes first and the user's last, an order user_settings_path
// relies on; an empty xdg_config_home counts as unset and falls back to home.
std::vector<std::string> settings_paths(const char* flipwise_config, const char* xdg_config_home,
                                        const char* home) {
  if (flipwise_config) {
    if (*flipwise_config) return {flipwise_config};
    return {};
  }
  std::vector<std::string> paths = {"/etc/flipwise/config"};
  if (xdg_config_home && *xdg_config_home)
    paths.push_back(std::string(xdg_config_home) + "/flipwise/config");
  else if (home && *home)
    paths.push_back(std::string(home) + "/.config/flipwise/config");
  return paths;
}

std::string user_settings_path(const char* flipwise_config, const char* xdg_config_home,
                               const char* home) {
  const std::vector<std::string> paths = settings_paths(flipwise_config, xdg_config_home, home);
  // Without flipwise_config, a single path can only be the system's file, so the answer is empty
  // rather than a path that isn't the user's.
  return paths.empty() || (!flipwise_config && paths.size() < 2) ? std::string() : paths.back();
}

// Quotes join with what touches them: -d'a b'c is the one word -da bc. False means a quote was
// still open at the line's end.
bool split_words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < line.size() &&
               std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
        word.push_back(line[++i]);  // as in a shell: only these are escaped there
      else
        word.push_back(c);
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      // Set even when only a quote has been seen, so that "" counts as an empty word instead of
      // vanishing.
      in_word = true;
      if (c == '\'' || c == '"')
        quote = c;
      else if (c == '\\' && i + 1 < line.size())
        word.push_back(line[++i]);
      else
        word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return quote == 0;
}

namespace {

// Why `word` cannot be a setting, or nothing when it can: it must be an
// option the command line takes without a word said (an unknown letter,
// -e letter, form or code page would be said there), and one that
// neither prints nor ends the run.
std::string why_not_a_setting(const std::string& word, bool in_printer_line) {
  if (word.size() < 2 || word[0] != '-') return "'" + word + "' is not an option";
  if (word == "--help" || word == "--version" || word.starts_with("--calibrate") || word == "-?")
    return word + " is not a setting";
  if (in_printer_line && (word[1] == 's' || word[1] == 'S'))
    return word + " chooses the printer: a printer line has chosen it already";
  Settings scratch;
  std::ostringstream said;
  parse_option(scratch, std::string_view(word).substr(1), said);
  std::string complaint = said.str();
  if (!scratch.batch_refused.empty())
    return "-k takes the sheets a tray holds, from 1 to " + std::to_string(most_batch_sheets) +
           ", not " + scratch.batch_refused;
  if (complaint.empty()) return {};
  complaint = complaint.substr(0, complaint.find('\n'));
  const std::size_t start = complaint.find_first_not_of(" *");
  return complaint.substr(start == std::string::npos ? 0 : start);
}

}  // namespace

bool read_settings_text(const std::string& path, std::string_view text, SettingsFiles& into) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The line's own bytes come back in the message: shown, not acted on.
    const auto fail = [&](const std::string& cause) {
      into.error = controls_shown(path + ":" + std::to_string(number) + ": " + cause);
      return false;
    };
    // A NUL would end the option it is in, and drop the rest of the line.
    if (line.find('\0') != std::string_view::npos) return fail("the line holds a NUL byte");
    std::vector<std::string> words;
    if (!split_words(line, words)) return fail("a quote is not closed");
    if (words.empty() || words[0].starts_with("#")) continue;
    const std::string keyword = words[0];
    std::size_t first_option = 1;
    if (keyword == "printer") {
      if (words.size() < 2) return fail("a printer line names its queue first");
      first_option = 2;
    } else if (keyword != "options") {
      return fail("'" + keyword + "' begins no line: a line is options, printer or a comment");
    }
    for (std::size_t i = first_option; i < words.size(); ++i) {
      const std::string why = why_not_a_setting(words[i], keyword == "printer");
      if (!why.empty()) return fail(why);
    }
    std::vector<std::string>& kept = keyword == "printer" ? into.printers[words[1]] : into.options;
    kept.insert(kept.end(), words.begin() + static_cast<std::ptrdiff_t>(first_option), words.end());
  }
  return true;
}

std::string not_regular(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

namespace {

// In bytes: a file of exactly 1048576 is accepted, one byte more is refused.
constexpr off_t largest_settings_file = 1 << 20;

// Why the file `info` describes is not one to read settings from; nothing
// when it is.
std::string not_settings(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return not_regular(info);
  if (info.st_size > largest_settings_file) return "over 1 MiB";
  return {};
}

}  // namespace

// True with `there` set means the text was read; true without it, that no such file exists; false,
// that `why` holds the cause. The text is empty in the last two cases.
bool settings_text(const std::string& path, std::string& text, bool& there, std::string& why) {
  text.clear();
  there = false;
  const auto failed = [&](const std::string& cause) {
    why = path + ": " + cause;
    return false;
  };
  // Looked at before it is opened: a FIFO would wait, a device act.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR || failed(std::strerror(errno));
  if (const std::string kind = not_settings(info); !kind.empty())
    return failed("not a settings file (" + kind + ")");
  // The path may name something else by now, so the open must not wait on a FIFO or take a
  // terminal as the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failed(std::strerror(errno));
  // Read whole, each read checked: a file read in part must not be taken
  // (and rewritten) as if it were all there was.
  std::string cause;
  // Checked again on the open descriptor, which is the file actually read.
  if (::fstat(fd, &info) != 0)
    cause = std::strerror(errno);
  else if (const std::string kind = not_settings(info); !kind.empty())
    cause = "not a settings file (" + kind + ")";
  char block[16 * 1024];
  while (cause.empty()) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cause = std::string("cannot be read: ") + std::strerror(errno);
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
    // The file can grow after its size was looked at, so the limit is also held against what has
    // arrived.
    if (static_cast<off_t>(text.size()) > largest_settings_file)
      cause = "not a settings file (over 1 MiB)";
  }
  ::close(fd);
  if (!cause.empty()) {
    text.clear();
    return failed(cause);
  }
  there = true;
  return true;
}

// Letter case is ignored: Office and office are the same queue.
bool same_queue(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Callers must look at `error`: after a failure the result still holds the lines taken before it.
SettingsFiles read_settings(const std::vector<std::string>& paths) {
  SettingsFiles files;
  for (const std::string& path : paths) {
    std::string text;
    bool there = false;
    if (!settings_text(path, text, there, files.error)) return files;
    if (!there) continue;
    // Noted before its lines are checked, so a file with a bad line is listed too.
    files.read.push_back(path);
    if (!read_settings_text(path, text, files)) return files;
  }
  return files;
}

}  // namespace flipwise
