// The settings files: options read before the command line's own, for
// every run and for each printer queue.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace flipwise {

struct SettingsFiles {
  std::vector<std::string> read;                             // the files read, in order
  std::vector<std::string> options;                          // of the options lines, in order
  std::map<std::string, std::vector<std::string>> printers;  // of the printer lines, by queue
  std::string error;  // "FILE:LINE: CAUSE" of the first line that cannot be read
};

// The files to read: FLIPWISE_CONFIG alone when it is set (an empty value
// names none), else /etc/flipwise/config, then flipwise/config in
// XDG_CONFIG_HOME (~/.config when it is unset), each when it is there.
std::vector<std::string> settings_paths(const char* flipwise_config, const char* xdg_config_home,
                                        const char* home);

// The user's own file, where the calibration stores what it learns:
// FLIPWISE_CONFIG when it is set (empty: none), else the last of the paths.
std::string user_settings_path(const char* flipwise_config, const char* xdg_config_home,
                               const char* home);

// The text of the file `path` into `text`, with `there` whether it is
// there; false, with `why` ("FILE: CAUSE"), when it is there but cannot be
// read whole, or is no regular file, or is over 1 MiB ("FILE: not a
// settings file (a folder)").
bool settings_text(const std::string& path, std::string& text, bool& there, std::string& why);

// What a file that is not a regular one is, in words: "a folder", "a FIFO".
std::string not_regular(const struct stat& info);

// True when `a` and `b` name the same printer queue: its names ignore case.
bool same_queue(const std::string& a, const std::string& b);

// Reads the files, stopping at the first line that cannot be read.
SettingsFiles read_settings(const std::vector<std::string>& paths);

// Reads the text of one file `path` into `into`; false, with into.error
// set, at the first line that cannot be read. A line is
//   options OPTIONS        for every run
//   printer QUEUE OPTIONS  for the jobs to that queue
// or a comment (#) or blank; the options are written as on the command
// line (words split at blanks, quotes keeping blanks in one), and each must
// be one the command line takes without a word of complaint.
bool read_settings_text(const std::string& path, std::string_view text, SettingsFiles& into);

// The words of `line` as a shell splits them: at blanks, with '...' and
// "..." keeping blanks; \ escapes the next character outside quotes, and
// inside "..." only " \ $ and `, staying itself before any other (so
// "C:\new" is C:\new); within '...' it is itself. False when a quote is
// left open.
bool split_words(std::string_view line, std::vector<std::string>& words);

}  // namespace flipwise
