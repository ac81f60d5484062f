// Everything the operator can set, with the built-in defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace flipwise {

// Where pages go when no output name is set.
enum class Destination { printer, standard_output };

// What the pages go out as: the line printer's byte stream, or rendered as
// PDF pages.
enum class OutputForm { raw, pdf };

// How the stack of fronts goes back into the printer for the backs, as the
// calibration found it (--stack).
// The most sheets a batch can be: the tray of the largest printer and more.
inline constexpr int most_batch_sheets = 32767;

struct StackWay {
  bool known = false;
  bool printed_side_up = false;
  bool top_edge_first = true;
  bool turned = false;  // end for end, as the raw stream cannot be turned
};

// One record per run, carried from job to job. Numbers are 16-bit like the
// options they come from; the texts have no fixed capacity.
struct Settings {
  int16_t page_width = 80;
  int16_t odd_left_margin = 5;
  int16_t even_left_margin = 3;
  int16_t tab_stop = 8;
  int16_t top_margin = 0;
  int16_t bottom_margin = 0;  // shown in the report only
  int16_t page_length = 60;
  std::string page_length_text;  // -p as typed: a queue name there is meant for the printer
  int16_t form_length = 66;
  bool info_on_top = false;
  bool info_on_bottom = false;
  bool skip_dialogue = false;
  std::string info_text;
  std::string output_name;           // -sf: a file or device name, used as typed
  bool output_name_missing = false;  // a bare -sf: the jobs after it are refused
  std::string info_definition;       // -d: the info-line item letters
  std::string printer_queue;         // -sp<queue>: a print queue; empty for the default one
  std::string code_page;  // -x: the printer's code page, as typed; empty: bytes as they are
  Destination destination = Destination::printer;
  // -e: which sides print, and whether the backs come last page first.
  bool print_fronts = true;
  bool print_backs = true;
  bool reverse_backs = false;
  bool turn_backs = false;            // -eu: the backs drawn upside down, for -mpdf
  OutputForm form = OutputForm::raw;  // -m
  // Not an option: the text is UTF-8 printed as its characters (-mpdf), so
  // columns, tab stops and lengths count characters, not bytes.
  bool count_characters = false;
  std::string paper_size;     // -z: a4, letter, legal, a5; empty: the printer's
  bool paper_turned = false;  // -z...l: the paper on its side (landscape)
  int16_t copies = 1;         // -n: copies of the chosen pages, with one flip
  int16_t batch_sheets = 0;   // -k: at most this many sheets a flip (the tray's); 0: no batches
  // -k as typed when it is no number of sheets a run can hold: the jobs
  // after it are refused.
  std::string batch_refused;
  StackWay stack;                // --stack
  bool one_flip = false;         // --one-flip: the run's files with one flip
  int16_t pages_a_side = 1;      // --two-up: 2, side by side (-mpdf)
  bool booklet = false;          // --booklet: imposed to be folded, two a side (-mpdf)
  int16_t signature_sheets = 0;  // --booklet=N: the sheets folded together; 0: all
  // --booklet= as typed when it is no number of sheets: the jobs after it
  // are refused.
  std::string booklet_refused;
  // Not an option: the settings files read, for the report ("" for none).
  std::string settings_read;
  // -a: the pages to print, numbered as the info line numbers them; no
  // last page prints to the end. Kept in 32 bits, as long files have more
  // than 32767 pages.
  int first_page = 1;
  std::optional<int> last_page;
};

}  // namespace flipwise
