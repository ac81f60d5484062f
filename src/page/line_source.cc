#include "page/line_source.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {
namespace {

struct Scan {
  std::size_t length;  // up to and including the line feed, if found
  bool line_feed;
  bool special;  // a byte below 13 other than the line feed came first
};

// Finds the first line feed in `data` and notes whether a tab, form feed or
// other low control byte stands before it, in one pass over the bytes. The
// 16 bytes after `data + size` must be readable (the buffer has slack), so
// that the last few bytes are looked at in one step too.
Scan scan_line(const char* data, std::size_t size) {
  bool special = false;
#ifdef __SSE2__
  const __m128i twelve = _mm_set1_epi8(12);
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::size_t i = 0; i < size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned valid = size - i >= 16 ? 0xffffu : (1u << (size - i)) - 1;
    auto low = static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, twelve), chunk))) &
               valid;
    if (low == 0) continue;
    auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed))) & valid;
    if (feeds != 0) {
      unsigned first = static_cast<unsigned>(__builtin_ctz(feeds));
      return {i + first + 1, true, special || (low & ((1u << first) - 1)) != 0};
    }
    special = true;
  }
#else
  for (std::size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c == '\n') return {i + 1, true, special};
    if (c <= 12) special = true;
  }
#endif
  return {size, false, special};
}

}  // namespace

LineSource::LineSource(ByteSource& source) : source_(source), buffer_(block + scan_slack) {
  spill_.reserve(piece + 1);
}

bool LineSource::fill() {
  if (pos_ < end_) return true;
  buffer_start_ += end_;
  pos_ = 0;
  const std::uint64_t left = read_limit_ - buffer_start_;
  end_ = left == 0
             ? 0
             : source_.read(buffer_.data(), left < block ? static_cast<std::size_t>(left) : block);
  return end_ > 0;
}

bool LineSource::next_view(std::string_view& piece) {
  // With more than a piece in the buffer, the piece and the byte after it
  // (its line feed, perhaps) are both at hand.
  if (available() > LineSource::piece) {
    const char* start = buffer_.data() + pos_;
    Scan scan = scan_line(start, LineSource::piece);
    std::size_t length = scan.length;
    if (!scan.line_feed && start[length] == '\n') ++length;
    plain_ = !scan.special;
    pos_ += length;
    piece = std::string_view(start, length);
    return true;
  }
  if (!next_spilled_piece()) return false;
  piece = spill_;
  return true;
}

bool LineSource::next_line(std::string& line) {
  std::string_view piece;
  if (!next_view(piece)) {
    line.clear();
    return false;
  }
  line.assign(piece);
  return true;
}

// The piece near the end of a block: gathered into spill_ across refills.
bool LineSource::next_spilled_piece() {
  spill_.clear();
  plain_ = true;
  while (spill_.size() < piece && fill()) {
    const char* start = buffer_.data() + pos_;
    Scan scan = scan_line(start, std::min(piece - spill_.size(), available()));
    spill_.append(start, scan.length);
    pos_ += scan.length;
    if (scan.special) plain_ = false;
    if (scan.line_feed) return true;
  }
  if (spill_.size() == piece && fill() && buffer_[pos_] == '\n') {
    spill_.push_back('\n');
    ++pos_;
  }
  return !spill_.empty();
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

bool LineSource::read_exact(std::size_t count, void* out) {
  auto* to = static_cast<char*>(out);
  while (count > 0 && fill()) {
    std::size_t take = std::min(count, available());
    std::memcpy(to, buffer_.data() + pos_, take);
    pos_ += take;
    to += take;
    count -= take;
  }
  return count == 0;
}

bool LineSource::rewind() {
  buffer_start_ = pos_ = end_ = 0;
  read_limit_ = UINT64_MAX;
  return source_.rewind();
}

bool LineSource::seek(std::uint64_t offset, std::uint64_t end) {
  read_limit_ = end;
  if (offset >= buffer_start_ && end <= buffer_start_ + end_) {
    pos_ = static_cast<std::size_t>(offset - buffer_start_);
    return true;
  }
  const std::uint64_t start = end - offset > block ? offset : (end > block ? end - block : 0);
  if (!source_.seek(start)) return false;
  buffer_start_ = start;
  pos_ = end_ = 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end - start, block));
  while (end_ < wanted) {
    std::size_t got = source_.read(buffer_.data() + end_, wanted - end_);
    if (got == 0) break;
    end_ += got;
  }
  pos_ = static_cast<std::size_t>(offset - start);
  return end_ >= pos_;
}

}  // namespace flipwise
