#include "page/line_source.h"

#include <algorithm>
#include <cstring>

namespace flipwise {

std::size_t StringSource::read(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, text_.size() - offset_);
  std::memcpy(buffer, text_.data() + offset_, count);
  offset_ += count;
  return count;
}

LineSource::LineSource(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

bool LineSource::fill() {
  if (pos_ < end_) return true;
  pos_ = 0;
  end_ = source_.read(buffer_.data(), buffer_.size());
  return end_ > 0;
}

bool LineSource::next_line(std::string& line) {
  line.clear();
  while (line.size() < piece && fill()) {
    std::size_t want = std::min(piece - line.size(), available());
    const char* start = buffer_.data() + pos_;
    const void* lf = std::memchr(start, '\n', want);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : want;
    line.append(start, take);
    pos_ += take;
    if (lf) return true;
  }
  if (line.size() == piece && fill() && buffer_[pos_] == '\n') {
    line.push_back('\n');
    ++pos_;
  }
  return !line.empty();
}

bool LineSource::read_until(char delimiter, std::string& out) {
  out.clear();
  while (fill()) {
    const char* start = buffer_.data() + pos_;
    const void* hit = std::memchr(start, delimiter, available());
    std::size_t take = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - start) + 1
                           : available();
    out.append(start, take);
    pos_ += take;
    if (hit) return true;
  }
  return false;
}

bool LineSource::read_exact(std::size_t count, std::string& out) {
  out.clear();
  while (out.size() < count && fill()) {
    std::size_t take = std::min(count - out.size(), available());
    out.append(buffer_.data() + pos_, take);
    pos_ += take;
  }
  return out.size() == count;
}

bool LineSource::rewind() {
  pos_ = end_ = 0;
  return source_.rewind();
}

}  // namespace flipwise
