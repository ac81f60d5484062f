#include "platform/paper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace flipwise {

std::optional<PaperSize> paper_of_name(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const struct {
    const char* name;
    PaperSize size;
  } known[] = {{"a4", {595.276, 841.89}}, {"a5", {419.528, 595.276}}, {"a3", {841.89, 1190.551}},
               {"letter", {612, 792}},    {"legal", {612, 1008}},     {"executive", {522, 756}}};
  for (const auto& paper : known)
    if (folded == paper.name) return paper.size;
  return std::nullopt;
}

std::optional<PaperSize> system_paper() {
  if (const char* named = std::getenv("PAPERSIZE"); named && *named) return paper_of_name(named);
  const char* conf = std::getenv("PAPERCONF");
  std::ifstream file(conf && *conf ? conf : "/etc/papersize");
  for (std::string line; std::getline(file, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_first_of(" \t", start);
    return paper_of_name(line.substr(start, end == std::string::npos ? end : end - start));
  }
  return std::nullopt;
}

}  // namespace flipwise
