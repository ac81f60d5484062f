/*
 * Stores pages as records in a string with hold_page and checks that read_held_page gives back the
 * same lead and lines. Records are read front to back until the reader reports the end, last to
 * first by seeking to starts noted while storing, and cut short, where it must report damage. A
 * page travels as a PageBuffer for its lines and a ReaderState for its lead and line count.
 */
#include "page/held_page.h"
#include "memory_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flipwise {
namespace {

struct Held {
  int16_t lead;
  std::vector<std::string> lines;
  bool operator==(const Held&) const = default;
};

std::string store(const std::vector<Held>& pages) {
  StringSink sink;
  for (const Held& held : pages) {
    PageBuffer buffer;
    for (std::size_t i = 0; i < held.lines.size(); ++i)
      buffer.slot(static_cast<int>(i)) = held.lines[i];
    ReaderState state;
    state.last_lead = held.lead;
    // The count must fit in 16 bits; the longest page in these tests has 59 lines.
    state.last_lines = static_cast<int16_t>(held.lines.size());
    hold_page(sink, buffer, state);
  }
  return sink.text();
}

TEST(HeldPage, ComesBackExactlyAsStoredWhateverItHolds) {
  // The line that begins with a NUL gives its length, 7, since a plain literal would end at that
  // byte.
  const std::vector<Held> pages = {
      {0, {"a\n", "b\n"}},
      {3, {}},
      {0, {"\fq\n", std::string("\0:12 3\n", 7), "\r\f\n"}},
      {7, {std::string(70000, 'L') + "\n"}},
  };
  StringSource source(store(pages));
  LineSource held(source);
  PageBuffer buffer;
  ReaderState state;
  std::vector<Held> back;
  HeldPage result;
  // Buffer and state are reused, so last_lines alone bounds the page: the empty second one must
  // not show the first one's lines. Damage stops the loop too, hence the check of result after it.
  while ((result = read_held_page(held, buffer, state)) == HeldPage::page) {
    Held page{state.last_lead, {}};
    for (int i = 0; i < state.last_lines; ++i) page.lines.push_back(buffer.line(i));
    back.push_back(page);
  }
  EXPECT_EQ(HeldPage::end, result);
  EXPECT_EQ(pages, back);
}

struct Stored {
  std::string bytes;
  std::vector<std::uint64_t> starts;  // where each record begins
};

Stored store_with_starts(const std::vector<Held>& pages) {
  StringSink sink;
  Stored stored;
  for (const Held& held : pages) {
    // Noted before the record is written, so it is also where the record before it ends.
    stored.starts.push_back(sink.position());
    PageBuffer buffer;
    for (std::size_t i = 0; i < held.lines.size(); ++i)
      buffer.slot(static_cast<int>(i)) = held.lines[i];
    ReaderState state;
    state.last_lead = held.lead;
    state.last_lines = static_cast<int16_t>(held.lines.size());
    hold_page(sink, buffer, state);
  }
  stored.bytes = sink.text();
  return stored;
}

struct Reading {
  std::uint64_t bytes;
  int reads;
};

// Reads the records from the last to the first, as the backs in reverse
// order are, each found by where it starts; says how much it read.
Reading read_backwards(const std::vector<Held>& pages) {
  const Stored stored = store_with_starts(pages);
  SeekableSource source(stored.bytes);
  LineSource held(source);
  PageBuffer buffer;
  ReaderState state;
  // k is tested before it is lowered, so the unsigned index runs from size - 1 down to 0 without
  // wrapping inside the loop.
  for (std::size_t k = pages.size(); k-- > 0;) {
    const std::uint64_t end = k + 1 < pages.size() ? stored.starts[k + 1] : stored.bytes.size();
    EXPECT_TRUE(held.seek(stored.starts[k], end));
    EXPECT_EQ(HeldPage::page, read_held_page(held, buffer, state)) << "page " << k;
    Held page{state.last_lead, {}};
    for (int i = 0; i < state.last_lines; ++i) page.lines.push_back(buffer.line(i));
    EXPECT_EQ(pages[k], page) << "page " << k;
  }
  return {source.bytes_read(), source.reads()};
}

TEST(HeldPage, ComesBackFromWhereItStartsLargeOrSmall) {
  std::vector<Held> pages;
  for (int i = 0; i < 40; ++i) {
    const std::size_t length = i % 7 == 0 ? 70000 : static_cast<std::size_t>(10 + i);
    pages.push_back({static_cast<int16_t>(i % 3),
                     {std::string(length, static_cast<char>('a' + i % 26)) + "\n", "x\n"}});
  }
  read_backwards(pages);
}

// Pages of a few kilobytes each: each byte read about once, in blocks that
// hold many pages, not a read for each page.
TEST(HeldPage, ReadBackwardsTakesEachByteAboutOnce) {
  std::vector<Held> pages;
  for (int i = 0; i < 200; ++i)
    pages.push_back({0, std::vector<std::string>(40 + i % 20, std::string(70, 'p') + "\n")});
  const std::uint64_t size = store_with_starts(pages).bytes.size();
  const Reading reading = read_backwards(pages);
  // Pages have 40 to 59 lines of 71 bytes, 2840 to 4189 bytes each. Rereading must stay under a
  // quarter of the total, and 200 pages must take fewer than 50 reads.
  EXPECT_LT(reading.bytes, size + size / 4);
  EXPECT_LT(reading.reads, static_cast<int>(pages.size() / 4));
}

TEST(HeldPage, NoticesADamagedRecord) {
  const std::string whole = store({{1, {"abc\n", "de\n"}}});
  // Starts at 1 and stops short of the full size, so each input holds some of the record but never
  // all of it.
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    StringSource source(whole.substr(0, cut));
    LineSource held(source);
    PageBuffer buffer;
    ReaderState state;
    EXPECT_EQ(HeldPage::damaged, read_held_page(held, buffer, state)) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace flipwise
