#include "page/sink.h"

#include <utility>

namespace flipwise {
namespace {

// Margins are written from this run rather than space by space.
constexpr std::string_view blank_run =
    "                                                                "
    "                                                                ";

}  // namespace

// Room behind the buffer takes a margin's whole store, or the last 16-byte
// step of a line's copy.
Sink::Sink() : buffer_(new char[capacity + 2 * wide_slack]) {}

void Sink::many_spaces(std::size_t count) {
  while (count > 0) {
    std::size_t part = count < blank_run.size() ? count : blank_run.size();
    write(blank_run.substr(0, part));
    count -= part;
  }
}

bool Sink::flush() {
  if (used_ > 0 && !failed() && deliver(std::string_view(buffer_.get(), used_)))
    delivered_ += used_;
  used_ = 0;
  return !failed();
}

void Sink::fail(std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
}

// Called when `bytes` does not fit behind what is buffered: the buffer goes
// first, then a large block goes straight through, a small one is buffered.
void Sink::spill(std::string_view bytes) {
  flush();
  if (bytes.size() >= capacity) {
    if (!failed() && deliver(bytes)) delivered_ += bytes.size();
  } else {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

}  // namespace flipwise
