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
    state.last_lines = static_cast<int16_t>(held.lines.size());
    hold_page(sink, buffer, state);
  }
  return sink.text();
}

TEST(HeldPage, ComesBackExactlyAsStoredWhateverItHolds) {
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
  while ((result = read_held_page(held, buffer, state)) == HeldPage::page) {
    Held page{state.last_lead, {}};
    for (int i = 0; i < state.last_lines; ++i) page.lines.push_back(buffer.line(i));
    back.push_back(page);
  }
  EXPECT_EQ(HeldPage::end, result);
  EXPECT_EQ(pages, back);
}

TEST(HeldPage, NoticesADamagedRecord) {
  const std::string whole = store({{1, {"abc\n", "de\n"}}});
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
