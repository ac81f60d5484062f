/*
 * Hands out a held string in pieces no larger than asked, zero bytes at its end, and gathers
 * deliveries whole or refuses them past a limit.
 */
#include "memory_streams.h"

#include <algorithm>
#include <cstring>

namespace flipwise {

std::size_t StringSource::read(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, text_.size() - offset_);
  std::memcpy(buffer, text_.data() + offset_, count);
  offset_ += count;
  return count;
}

bool StringSink::deliver(std::string_view bytes) {
  if (text_.size() + bytes.size() > limit_) {
    fail("No space left on device");
    return false;
  }
  text_.append(bytes);
  return true;
}

}  // namespace flipwise
