/*
 * Keeps a growing list of numbers whose tail can spill to a store. An index is looked up in three
 * places in turn: the first sizes in memory, those still waiting to be written, and the rest
 * through a window that is refilled when an index falls outside it. The first failure is kept in
 * cause_, and from then on the store is neither written nor read.
 */
#include "job/size_list.h"

#include <algorithm>
#include <cstring>

namespace flipwise {

void SizeList::push_back(std::uint32_t size) {
  ++count_;
  if (first_.size() < in_memory_ || !create_) {
    first_.push_back(size);
    return;
  }
  if (failed()) return;  // the job ends at its backs, with the cause
  newest_.push_back(size);
  if (newest_.size() == window_size_) write_newest();
}

void SizeList::write_newest() {
  if (failed()) return;
  if (!file_) {
    file_ = create_();
    if (!file_) {
      cause_ = file_.cause;
      return;
    }
  }
  Sink& sink = *file_.value;
  sink.write(std::string_view(reinterpret_cast<const char*>(newest_.data()),
                              newest_.size() * sizeof(std::uint32_t)));
  if (!sink.flush()) {
    cause_ = sink.failure();
    return;
  }
  // Counted only once the flush has succeeded: after a failed write, newest_ still answers for its
  // own sizes.
  in_file_ += newest_.size();
  newest_.clear();
}

std::uint32_t SizeList::operator[](std::size_t index) {
  if (index < first_.size()) return first_[index];
  const std::size_t at = index - first_.size();
  if (at >= in_file_) return at - in_file_ < newest_.size() ? newest_[at - in_file_] : 0;
  if (failed()) return 0;
  const bool inside = at >= window_start_ && at < window_start_ + window_.size();
  if (!inside && !read_window(at)) return 0;
  last_read_ = at;
  return window_[at - window_start_];
}

// Reads the window that holds size `at` of the file: from it onwards, or
// ending with it when the reading goes back.
bool SizeList::read_window(std::size_t at) {
  ByteSource& file = *file_.value;
  const std::size_t in_file = in_file_;
  const bool backwards = at < last_read_;
  // With a window of 4, going back to 9 reads 6 to 9, so 8, 7 and 6 need no new read; going
  // forwards to 9 reads 9 to 12, or fewer where the file ends.
  const std::size_t start = backwards ? (at + 1 > window_size_ ? at + 1 - window_size_ : 0) : at;
  const std::size_t wanted = std::min(window_size_, in_file - start);
  window_.assign(wanted, 0);
  auto* bytes = reinterpret_cast<char*>(window_.data());
  std::size_t got = 0;
  if (file.seek(start * sizeof(std::uint32_t))) {
    while (got < wanted * sizeof(std::uint32_t)) {
      const std::size_t read = file.read(bytes + got, wanted * sizeof(std::uint32_t) - got);
      if (read == 0) break;
      got += read;
    }
  }
  if (got == wanted * sizeof(std::uint32_t) && !file.failed()) {
    window_start_ = start;
    return true;
  }
  window_.clear();
  const std::string why = file.failed() ? file.failure() : "it ended early";
  cause_ = why.rfind("error ", 0) == 0 ? why : "error reading tmp file: " + why;
  return false;
}

}  // namespace flipwise
