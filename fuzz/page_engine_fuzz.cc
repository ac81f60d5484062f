// Fuzzes the page engine end to end: arbitrary bytes as the input file,
// arbitrary settings, both printing passes. Checks that every page is
// printed exactly once, fronts then backs, laid out as the settings say
// (worked out apart from the writer, in expected_layout.cc); that the pages
// together hold every text byte of the normalised input once and in order;
// and that no held page is left over.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_check.h"
#include "expected_layout.h"
#include "fakes.h"
#include "job/info_line.h"
#include "job/job_streams.h"
#include "job/passes.h"
#include "memory_streams.h"
#include "page/normaliser.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/writer.h"
#include "platform/text_input.h"

namespace flipwise {
namespace {

using fuzzing::expected_first_pass_limit;
using fuzzing::expected_sheet;
using fuzzing::Page;

// Reads the settings from the front of the data: six 16-bit numbers, the
// flags, then up to seven info-definition letters.
struct Case {
  Settings settings;
  bool unformatted = false;
  bool conversion = false;  // the variant: the text through a code page
  std::string text;
};

int16_t take16(const uint8_t*& data, std::size_t& size) {
  if (size < 2) return 0;
  auto value = static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  data += 2;
  size -= 2;
  return value;
}

bool parse_case(const uint8_t* data, std::size_t size, Case& c) {
  if (size < 15) return false;
  Settings& s = c.settings;
  s.page_length = take16(data, size);
  s.form_length = take16(data, size);
  s.top_margin = take16(data, size);
  s.tab_stop = take16(data, size);
  if (s.tab_stop == 0) s.tab_stop = 8;  // as the -t option stores it
  s.odd_left_margin = take16(data, size);
  s.even_left_margin = take16(data, size);
  s.page_width = take16(data, size);
  uint8_t flags = *data++;
  --size;
  s.info_on_top = flags & 1;
  s.info_on_bottom = flags & 2;
  c.unformatted = flags & 4;
  c.conversion = flags & 8;
  std::size_t letters = std::min<std::size_t>((flags >> 4) & 7, size);
  static const char alphabet[] = "fiptxFP";
  for (std::size_t i = 0; i < letters; ++i) s.info_definition += alphabet[data[i] % 7];
  data += letters;
  size -= letters;
  s.info_text = "note%d";
  c.text.assign(reinterpret_cast<const char*>(data), size);
  bool ended = false;
  c.text.resize(apply_text_mode(c.text.data(), c.text.size(), ended));
  return true;
}

// Keeps each run to a bounded amount of output: huge sheets, margins and
// tab stops are fine, but not all at once on a long input.
bool small_enough(const Case& c) {
  const Settings& s = c.settings;
  double lines = 1;
  for (char ch : c.text) lines += (ch == '\n' || ch == '\f');
  lines += static_cast<double>(c.text.size()) / 255;
  double sheet = std::max(0, s.top_margin + s.page_length) + 2;
  double width =
      std::max({0, int{s.odd_left_margin}, int{s.even_left_margin}}) + 260.0 * std::abs(s.tab_stop);
  // Each page can be padded to a whole sheet by its top area or info line.
  return lines * sheet * width < 64e6;
}

std::vector<Page> paginate(const Case& c, int limit, FileStatistics& stats) {
  StringSource source(c.text);
  LineSource input(source);
  Reader reader;
  std::vector<Page> pages;
  bool more = true;
  while (more) {
    more = read_page(reader, input, c.settings, limit);
    Page page{reader.state.last_lead, {}, more || reader.state.last_lines != 0};
    for (int i = 0; i < reader.state.last_lines; ++i) page.lines.emplace_back(reader.page.line(i));
    pages.push_back(page);
  }
  stats = reader.stats;
  return pages;
}

std::string text_bytes(const std::string& text) {
  std::string kept;
  for (char ch : text)
    if (ch != ' ' && ch != '\n' && ch != '\f') kept += ch;
  return kept;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// What the destination must receive: each printed page laid out alone,
// the odd ones on fronts, then the even ones on backs.
std::string expected_printout(const Case& c, const InfoTemplate& info,
                              const std::vector<Page>& pages) {
  std::string fronts, backs;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i].printed) continue;
    const int number = static_cast<int>(i) + 1;
    const bool front = number % 2 != 0;
    (front ? fronts : backs) += expected_sheet(c.settings, info, pages[i], number, front);
  }
  return fronts + backs;
}

}  // namespace
}  // namespace flipwise

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace flipwise;
  Case c;
  if (!parse_case(data, size, c)) return 0;
  if (c.conversion) {
    // The raw bytes, before text mode, as any read could bring them.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::check_conversion(bytes, static_cast<uint16_t>(c.settings.tab_stop),
                              static_cast<uint16_t>(c.settings.page_length) % 17 + 1);
    return 0;
  }
  if (!small_enough(c)) return 0;
  const Settings& s = c.settings;
  std::ostringstream err;
  InfoTemplate info;
  compose_info_line(info, s, "fuzz%s.txt", "Tue Dec 22 03:16:00 2026", err);

  // The job's analysis pass, then both printing passes.
  StringSource source(c.text);
  LineSource input(source);
  Reader reader;
  reader.keep_lines = false;
  std::size_t analysed = 1;
  while (read_page(reader, input, s, s.form_length)) ++analysed;
  reader.keep_lines = true;
  const FileStatistics analysis = reader.stats;
  const int printed = static_cast<int>(analysed) - (reader.state.last_lines == 0 ? 1 : 0);
  StringSink destination;
  testing::MemoryHolding holding;
  testing::FakeKeyboard keys("");
  JobStreams io{
      source, destination,
      false,  keys,
      err,    [] {
                  return Opened<HoldingStore>{std::make_unique<testing::MemoryHolding>(), {}}; }};
  LineSource held(holding);
  FileContext file{s, "fuzz.txt", reader, input, info};
  file.limit = first_pass_limit(s, c.unformatted);
  file.pages = printed;
  file.pages_known = file.limit == s.form_length;
  file.holding = &holding;
  file.held = &held;
  StackJob job{io, {file}, "fuzz.txt", ""};
  check(print_stack(job) == JobResult::printed, "the passes failed on in-memory streams");
  check(holding.unread() == 0, "held pages left over after the backs");

  FileStatistics stored;
  const std::vector<Page> pages = paginate(c, expected_first_pass_limit(s, c.unformatted), stored);
  if (!c.unformatted) {
    check(pages.size() == analysed, "the first pass paginated unlike the analysis");
    check(stored == analysis, "counting lines in place gave other statistics than storing them");
  }
  check(destination.text() == expected_printout(c, info, pages),
        "pages printed other than once each, in order");

  std::string all_lines;
  for (const Page& page : pages)
    for (const std::string& line : page.lines) all_lines += line;
  StringSource again(c.text);
  LineSource pieces(again);
  std::string piece, scratch, normalised;
  while (pieces.next_line(piece)) {
    normalise_line(piece, s.tab_stop, scratch);
    normalised += piece;
  }
  check(text_bytes(all_lines) == text_bytes(normalised),
        "input text lost, repeated or out of order");
  return 0;
}
