#include "cli/settings_file.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/options.h"
#include "page/settings.h"

namespace flipwise {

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
  return paths.empty() || (!flipwise_config && paths.size() < 2) ? std::string() : paths.back();
}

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
      else if (c == '\\' && quote == '"' && i + 1 < line.size())
        word.push_back(line[++i]);
      else
        word.push_back(c);
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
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
    const auto fail = [&](const std::string& cause) {
      into.error = path + ":" + std::to_string(number) + ": " + cause;
      return false;
    };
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

bool settings_text(const std::string& path, std::string& text, bool& there, std::string& why) {
  text.clear();
  std::ifstream in(path, std::ios::binary);
  there = static_cast<bool>(in);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // none there: nothing to read
    why = path + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream whole;
  whole << in.rdbuf();
  if (in.bad()) {
    why = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  text = whole.str();
  return true;
}

bool same_queue(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

SettingsFiles read_settings(const std::vector<std::string>& paths) {
  SettingsFiles files;
  for (const std::string& path : paths) {
    std::string text;
    bool there = false;
    if (!settings_text(path, text, there, files.error)) return files;
    if (!there) continue;
    files.read.push_back(path);
    if (!read_settings_text(path, text, files)) return files;
  }
  return files;
}

}  // namespace flipwise
