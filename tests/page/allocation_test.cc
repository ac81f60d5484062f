// Reading and writing allocate nothing per line once buffers have grown:
// every operator new in this program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "memory_streams.h"
#include "page/line_source.h"
#include "page/reader.h"
#include "page/settings.h"
#include "page/writer.h"

namespace {
std::atomic<long> allocations{0};
}

// These replace the global pair, so malloc and free do match; g++ cannot
// see that and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace flipwise {
namespace {

// A sink that forgets what it gets.
class NullSink : public Sink {
 protected:
  bool deliver(std::string_view) override { return true; }
};

// Pages of the same shape over and over: text, blank lines, tabs, a line
// longer than a piece, a form feed inside a line.
std::string repeated_pages(int count) {
  const std::string page = "first line\n\n\tindented\ttext\nplain text line\n" +
                           std::string(300, 'w') + "\n   \nend of page\fcarried text\n";
  std::string text;
  for (int i = 0; i < count; ++i) text += page;
  return text;
}

TEST(Allocation, NoneWhileReadingAndPrintingInSteadyState) {
  Settings settings;
  settings.info_on_top = true;
  InfoTemplate info{" Page %d  file.txt\n", {6}};
  StringSource source(repeated_pages(3000));
  LineSource input(source);
  Reader reader;
  NullSink destination;
  NullSink holding;
  Writer writer{settings, info};

  auto read_and_print = [&](int pages) {
    for (int i = 0; i < pages; ++i) {
      read_page(reader, input, settings, settings.form_length);
      ++writer.position.page_number;
      print_page(writer, writer.position.page_number % 2 != 0 ? destination : holding, reader.page,
                 reader.state);
    }
  };
  read_and_print(100);  // the buffers grow to what these pages need
  const long before = allocations.load();
  read_and_print(1000);
  EXPECT_EQ(0, allocations.load() - before);

  // Counting in place shuffles the normaliser's buffers differently, so it
  // gets a warm-up of its own.
  reader.keep_lines = false;
  for (int i = 0; i < 100; ++i) read_page(reader, input, settings, settings.form_length);
  const long counting = allocations.load();
  for (int i = 0; i < 1000; ++i) read_page(reader, input, settings, settings.form_length);
  EXPECT_EQ(0, allocations.load() - counting);
}

}  // namespace
}  // namespace flipwise
