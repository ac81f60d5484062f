// The paper this system prints on by default.
#pragma once

#include <optional>
#include <string>

namespace flipwise {

// A paper size in points (1/72 inch).
struct PaperSize {
  double width = 0;
  double height = 0;
};

// The system's paper: PAPERSIZE, else the first word of PAPERCONF or of
// /etc/papersize (where Debian keeps it), if it names a size known here.
std::optional<PaperSize> system_paper();

// The sizes known by name: a4, a5, a3, letter, legal, executive.
std::optional<PaperSize> paper_of_name(const std::string& name);

}  // namespace flipwise
