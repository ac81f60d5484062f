/*
 * Builds the command for the rest of a stack by walking its files in order and writing before each
 * name what changes for it. An option holds for the files after it, so the order of the words
 * matters: the first file's options and the sides lead, then come each file's added options,
 * range, copies and name. An empty result means there is no command to offer.
 */
#include "job/rest_command.h"

#include <cctype>

namespace flipwise {
namespace {

// The options of the rest's own: the range, the copies, the sides, one flip.
bool replaced(const std::string& option) {
  // The first letter decides, in either case, so "a3-900" and "A3-900" both go. Long options keep
  // one dash here, hence "-one-flip".
  const char letter = option.empty() ? '\0' : static_cast<char>(std::tolower(option[0]));
  return letter == 'a' || letter == 'n' || letter == 'e' || option == "-one-flip";
}

std::string options_of(const std::vector<std::string>& options, std::size_t from) {
  std::string words;
  for (std::size_t k = from; k < options.size(); ++k)
    if (!replaced(options[k])) words += " " + shell_word("-" + options[k]);
  return words;
}

// Neither f nor b is written when both sides print. Backs alone, reversed and turned, give "
// -ebru"; for fronts alone r and u are dropped, giving " -ef".
std::string sides_option(const RestRun& run, bool reverse, bool turned) {
  std::string letters;
  if (run.fronts && !run.backs) letters += 'f';
  if (run.backs && !run.fronts) letters += 'b';
  if (run.backs && reverse) letters += 'r';
  if (run.backs && turned) letters += 'u';
  return letters.empty() ? "" : " -e" + letters;
}

// A name that no option can be taken for.
std::string file_word(const std::string& argument, bool alone) {
  // With several files "--" would stop the options of later ones from being read, so "-x.txt"
  // becomes "./-x.txt" there and "-- -x.txt" when alone.
  if (!argument.starts_with('-')) return shell_word(argument);
  return alone ? "-- " + shell_word(argument) : shell_word("./" + argument);
}

}  // namespace

std::string shell_word(std::string_view word) {
  // An empty word is quoted too, or the shell would drop it.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789-_./=,:+%@") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes: it closes them, is escaped, and opens them
  // again, so it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string rest_command(const RestRun& run, const std::vector<TypedFile>& files, bool reverse,
                         bool turned, bool copies) {
  if (run.files.empty()) return {};
  const TypedFile& lead = files[static_cast<std::size_t>(run.files.front().file)];
  std::string command =
      "flipwise" + options_of(lead.options, 0) + sides_option(run, reverse, turned);
  const bool alone = run.files.size() == 1;
  if (!alone) command += " --one-flip";
  bool ranged = false;
  // How many options the command already carries. This relies on a later file's list beginning
  // with the earlier ones: after {k150}, a file with {k150, w80} adds just -w80.
  std::size_t options_said = lead.options.size();
  for (const RestFile& file : run.files) {
    const TypedFile& typed = files[static_cast<std::size_t>(file.file)];
    if (typed.argument == "-") return {};  // read once, and gone
    // Each option applies to the files named after it: a later file's own.
    if (typed.options.size() > options_said) command += options_of(typed.options, options_said);
    options_said = std::max(options_said, typed.options.size());
    const bool range = file.first_page > 1 || file.last_page;
    if (range || ranged)
      command += " -a" + (range ? std::to_string(std::max(file.first_page, 1)) + "-" +
                                      (file.last_page ? std::to_string(*file.last_page) : "")
                                : std::string());
    // Remembered so that a file without a range, after one with "-a301-", gets a bare -a and does
    // not inherit it.
    ranged = range;
    // Said whenever the job printed copies: a settings file may name some.
    if (file.copies != 1 || copies) command += " -n" + std::to_string(file.copies);
    command += " " + file_word(typed.argument, alone);
  }
  return command;
}

}  // namespace flipwise
