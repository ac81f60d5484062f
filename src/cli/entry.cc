#include "cli/entry.h"

#include <cctype>

#include "cli/help.h"
#include "cli/options.h"

namespace flipwise {

bool names_a_file(std::string_view argument, const CommandLine& line) {
  if (argument.empty() || argument == "-") return true;  // "-" is standard input
  if (argument.front() == '-') return false;
  if (argument.front() != '/' || line.exists(argument)) return true;
  // Only -s and -i take a text that may hold a slash: any other option
  // with one is a path, missing, to be reported as such.
  const char letter = argument.size() > 1
                          ? static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])))
                          : '\0';
  return letter != 's' && letter != 'i' && argument.find('/', 1) != std::string_view::npos;
}

namespace {

// Prints one file; false when the run ends with it (declined), `status`
// then being what the program exits with.
bool run_one(const CommandLine& line, std::string_view argument, ExitStatus& status) {
  switch (line.run_job(argument)) {
    case JobResult::printed: break;
    case JobResult::failed: status = ExitStatus::failure; break;
    case JobResult::declined: status = ExitStatus::declined; return false;
  }
  return true;
}

}  // namespace

std::vector<std::string_view> file_arguments(std::span<const std::string_view> arguments,
                                             const CommandLine& line) {
  std::vector<std::string_view> files;
  bool options_ended = false;
  for (std::string_view argument : arguments) {
    if (!options_ended && argument == "--")
      options_ended = true;
    else if (options_ended || names_a_file(argument, line))
      files.push_back(argument);
  }
  return files;
}

void print_version(std::ostream& out) {
  out << "flipwise " << FLIPWISE_VERSION << "\n"
      << "Copyright (C) 2026 The Flipwise developers\n"
      << "License MIT (the Expat licence): /usr/share/doc/flipwise/copyright\n"
      << "This is free software: you are free to change and redistribute it.\n"
      << "There is NO WARRANTY, to the extent permitted by law.\n";
}

ExitStatus run_arguments(std::span<const std::string_view> arguments, Settings& settings,
                         const CommandLine& line) {
  ExitStatus status = ExitStatus::ok;
  bool options_ended = false;
  for (std::string_view argument : arguments) {
    // After "--" every argument is a file, "-notes.txt" too.
    if (options_ended) {
      if (!run_one(line, argument, status)) return status;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // The GNU forms end the run, whatever follows them.
    if (argument == "--help" || argument == "--version") {
      if (argument == "--help")
        print_long_help(line.out);
      else
        print_version(line.out);
      return status;
    }
    if ((argument == "--calibrate" || argument.starts_with("--calibrate=")) && line.calibrate) {
      const std::string_view queue = argument.substr(std::min(argument.size(), std::size_t{12}));
      switch (line.calibrate(queue)) {
        case JobResult::printed: break;
        case JobResult::failed: status = ExitStatus::failure; break;
        case JobResult::declined: return ExitStatus::declined;
      }
      continue;
    }
    if (!names_a_file(argument, line)) {
      parse_option(settings, argument.substr(1), line.err);
      if (line.noted) line.noted(argument.substr(1));
      continue;
    }
    if (!run_one(line, argument, status)) return status;
  }
  return status;
}

}  // namespace flipwise
