// The sizes of the pages a job prints one by one (reversed, in batches,
// again after a jam), in the order they were laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "page/held_page.h"
#include "page/opened.h"

namespace flipwise {

// The first sizes are kept in memory; past `in_memory` of them the rest go
// to a file of their own, a window's worth at a time, so that a job of
// millions of pages needs no more memory than a short one. The newest are
// at hand until they are written (a batch's backs are read soon after);
// the others are read back through a window of the file, on the side the
// reading goes: forwards, or last page first.
class SizeList {
 public:
  using CreateStore = std::function<Opened<HoldingStore>()>;
  static constexpr std::size_t default_in_memory = 64 * 1024;
  static constexpr std::size_t default_window = 16 * 1024;

  SizeList() = default;
  SizeList(std::size_t in_memory, std::size_t window)
      : in_memory_(in_memory), window_size_(window) {}
  // Where the sizes past those in memory go; with none they stay in memory.
  void spill_to(CreateStore create) { create_ = std::move(create); }

  void push_back(std::uint32_t size);
  std::size_t size() const { return count_; }
  // Size `index` (below size()); 0 once reading or writing the file failed.
  std::uint32_t operator[](std::size_t index);
  bool failed() const { return !cause_.empty(); }
  // What failed, for a "*****" line.
  const std::string& cause() const { return cause_; }

 private:
  bool read_window(std::size_t index);
  void write_newest();

  std::size_t in_memory_ = default_in_memory;
  std::size_t window_size_ = default_window;
  CreateStore create_;
  std::vector<std::uint32_t> first_;
  Opened<HoldingStore> file_;
  std::size_t count_ = 0;
  std::vector<std::uint32_t> newest_;  // after those of the file, not yet written
  std::size_t in_file_ = 0;
  std::vector<std::uint32_t> window_;  // sizes window_start_ .. of the file's
  std::size_t window_start_ = 0;
  std::size_t last_read_ = 0;
  std::string cause_;
};

}  // namespace flipwise
