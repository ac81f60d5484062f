/*
 * Finds the system's paper by taking the first name that the environment or a configuration file
 * gives and looking it up in one table, so an unknown name ends the search rather than passing to
 * the next source.
 */
#include "platform/paper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace flipwise {

std::optional<PaperSize> paper_of_name(const std::string& name) {
  std::string folded = name;
  // tolower() is undefined for negative values, so bytes above 127 go in as unsigned char.
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const struct {
    const char* name;
    PaperSize size;
  } known[] = {{"a4", {595.276, 841.89, "A4", "iso_a4_210x297mm"}},
               {"a5", {419.528, 595.276, "A5", "iso_a5_148x210mm"}},
               {"a3", {841.89, 1190.551, "A3", "iso_a3_297x420mm"}},
               {"letter", {612, 792, "Letter", "na_letter_8.5x11in"}},
               {"legal", {612, 1008, "Legal", "na_legal_8.5x14in"}},
               {"executive", {522, 756, "Executive", "na_executive_7.25x10.5in"}}};
  for (const auto& paper : known)
    if (folded == paper.name) return paper.size;
  return std::nullopt;
}

PaperSize turned(PaperSize paper) {
  // `pwg` is left alone, as it names the sheet and not its direction.
  std::swap(paper.width, paper.height);
  paper.name += " turned";
  return paper;
}

namespace {

// The size `name` names, or none, said in `unknown` as coming from `where`.
std::optional<PaperSize> named_size(const std::string& name, const std::string& where,
                                    std::string* unknown) {
  std::optional<PaperSize> size = paper_of_name(name);
  if (!size && unknown) *unknown = where + " names " + name;
  return size;
}

}  // namespace

std::optional<PaperSize> system_paper(std::string* unknown) {
  // An empty PAPERSIZE counts as unset.
  if (const char* named = std::getenv("PAPERSIZE"); named && *named)
    return named_size(named, "PAPERSIZE", unknown);
  const char* conf = std::getenv("PAPERCONF");
  const std::string path = conf && *conf ? conf : "/etc/papersize";
  // A file that cannot be opened yields no lines: the result is none and `unknown` stays
  // untouched.
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_first_of(" \t", start);
    // In "  a4 x", start is 2 and end is 4, giving "a4"; without a blank after the name, npos
    // makes substr() take the rest.
    return named_size(line.substr(start, end == std::string::npos ? end : end - start), path,
                      unknown);
  }
  return std::nullopt;
}

}  // namespace flipwise
