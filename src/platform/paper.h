// The paper this system prints on by default.
#pragma once

#include <optional>
#include <string>

namespace flipwise {

// A paper size in points (1/72 inch), portrait, its name for the report
// ("A4", "Letter") and the name a printer knows it by
// ("iso_a4_210x297mm").
struct PaperSize {
  double width = 0;
  double height = 0;
  std::string name;
  std::string pwg;
};

// The system's paper: PAPERSIZE, else the first word of PAPERCONF or of
// /etc/papersize (where Debian keeps it), if it names a size known here.
// A name that is not known gives none, with `unknown` saying where it came
// from ("PAPERSIZE names b5").
std::optional<PaperSize> system_paper(std::string* unknown = nullptr);

// The sizes known by name, any case: a4, a5, a3, letter, legal, executive.
std::optional<PaperSize> paper_of_name(const std::string& name);

// The paper turned on its side (landscape): width and height swapped;
// the sheet is the same.
PaperSize turned(PaperSize paper);

}  // namespace flipwise
