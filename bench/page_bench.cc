// Micro-benchmarks of the page engine on in-memory text: read_page alone
// (the analysis and a printing pass), the normaliser on tab-heavy lines and
// print_page alone, in bytes per second of input.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "memory_streams.h"
#include "page/info_template.h"
#include "page/line_source.h"
#include "page/normaliser.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/writer.h"

namespace flipwise {
namespace {

// Lines of 0 to 100 characters, a tab at the start of one in ten, a form
// feed every 58 lines: the same shape as bench/run's inputs.
const std::string& sample_text() {
  static const std::string text = [] {
    std::mt19937 random(58);
    std::string out;
    for (int line = 1; out.size() < 8'000'000; ++line) {
      if (line % 58 == 0) {
        out += "\f\n";
        continue;
      }
      if (line % 10 == 3) out += '\t';
      int length = static_cast<int>(random() % 101);
      for (int i = 0; i < length; ++i)
        out += (random() % 6 == 0) ? ' ' : static_cast<char>('a' + random() % 26);
      out += '\n';
    }
    return out;
  }();
  return text;
}

void read_all_pages(benchmark::State& state, bool keep_lines) {
  const std::string& text = sample_text();
  Settings settings;
  for (auto _ : state) {
    StringSource source(text);
    LineSource input(source);
    Reader reader;
    reader.keep_lines = keep_lines;
    int pages = 1;
    while (read_page(reader, input, settings, settings.form_length)) ++pages;
    benchmark::DoNotOptimize(pages);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadPageAnalysis(benchmark::State& state) { read_all_pages(state, false); }
void BM_ReadPagePrinting(benchmark::State& state) { read_all_pages(state, true); }
BENCHMARK(BM_ReadPageAnalysis);
BENCHMARK(BM_ReadPagePrinting);

// Lines of program source: tab indentation, and tabs inside some lines too.
const std::vector<std::string>& tab_lines() {
  static const std::vector<std::string> lines = [] {
    std::mt19937 random(9);
    std::vector<std::string> out;
    for (int i = 0; i < 10000; ++i) {
      std::string line(random() % 5, '\t');
      const int words = 1 + static_cast<int>(random() % 6);
      for (int w = 0; w < words; ++w) {
        line += std::string(1 + random() % 8, static_cast<char>('a' + random() % 26));
        line += random() % 5 == 0 ? '\t' : ' ';
      }
      out.push_back(line + "\n");
    }
    return out;
  }();
  return lines;
}

// The normaliser on tab-heavy lines, into the page as the reader does it.
void BM_NormaliseTabLines(benchmark::State& state) {
  std::vector<std::string> lines = tab_lines();
  std::vector<Tabs> tabs;
  std::size_t bytes = 0;
  for (std::string& line : lines) {
    bytes += line.size();
    tabs.push_back(find_tabs(line));
    line.append(16, '\0');  // the slack the input buffer has behind a piece
  }
  PageBuffer page;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view piece(lines[i].data(), lines[i].size() - 16);
      char* out = page.begin_line(0, normalised_room(piece, 8, tabs[i]));
      Measure measure = normalise_to(out, piece, 8, tabs[i]);
      benchmark::DoNotOptimize(measure);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NormaliseTabLines);

// Sinks that drop what they get, so that only the layout is timed.
class NullSink : public Sink {
 protected:
  bool deliver(std::string_view) override { return true; }
};

void BM_PrintPage(benchmark::State& state) {
  // Every page of the sample, read once, then laid out over and over.
  Settings settings;
  settings.info_on_top = true;
  InfoTemplate info{" Page %d  sample.txt\n", {6}};
  StringSource source(sample_text());
  LineSource input(source);
  Reader reader;
  read_page(reader, input, settings, settings.form_length);
  std::size_t page_bytes = 0;
  for (int i = 0; i < reader.state.last_lines; ++i) page_bytes += reader.page.line(i).size();
  NullSink destination;
  Writer writer{settings, info};
  for (auto _ : state) {
    writer.position.page_number = 1;
    print_page(writer, destination, reader.page, reader.state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_bytes));
}
BENCHMARK(BM_PrintPage);

}  // namespace
}  // namespace flipwise
