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
  Tabs tabs;       // before it
  bool form_feed;  // a form feed came first
};

// Counts the tabs of a chunk's bits `tabs` (one per byte, `bytes` of them
// belong to the line) into `seen`, as a run at the start or elsewhere.
void note_tabs(unsigned tabs, unsigned bytes, Tabs& seen, bool& in_run) {
  if (!in_run) {
    seen.elsewhere = seen.elsewhere || tabs != 0;
    return;
  }
  const auto run = static_cast<unsigned>(__builtin_ctz(~tabs | (1u << bytes)));
  seen.leading += run;
  if (run == bytes) return;
  in_run = false;
  seen.elsewhere = (tabs >> run) != 0;
}

// Finds the first line feed in `data` and notes whether a tab or a form
// feed stands before it, in one pass over the bytes. The 16 bytes after
// `data + size` must be readable (the buffer has slack), so that the last
// few bytes are looked at in one step too.
[[gnu::always_inline]] inline Scan scan_line(const char* data, std::size_t size) {
  Tabs tabs_seen;
  bool in_run = true, form_feed = false;
#ifdef __SSE2__
  const __m128i tabs = _mm_set1_epi8('\t');
  const __m128i feeds = _mm_set1_epi8('\n');
  const __m128i forms = _mm_set1_epi8('\f');
  const __m128i twelve = _mm_set1_epi8(12);
  for (std::size_t i = 0; i < size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned valid = size - i >= 16 ? 0xffffu : (1u << (size - i)) - 1;
    // Tab, line feed and form feed are all below 13: a chunk of text alone
    // is passed in one test.
    const auto low = static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, twelve), chunk))) &
                     valid;
    const unsigned bytes = size - i >= 16 ? 16u : static_cast<unsigned>(size - i);
    if (low == 0) {
      in_run = false;  // the chunk begins with a byte that is no tab
      continue;
    }
    const __m128i is_tab = _mm_cmpeq_epi8(chunk, tabs), is_form = _mm_cmpeq_epi8(chunk, forms);
    const __m128i is_feed = _mm_cmpeq_epi8(chunk, feeds);
    const auto line_feeds = static_cast<unsigned>(_mm_movemask_epi8(is_feed)) & valid;
    const unsigned before = line_feeds ? (1u << __builtin_ctz(line_feeds)) - 1 : valid;
    note_tabs(static_cast<unsigned>(_mm_movemask_epi8(is_tab)) & before,
              line_feeds ? static_cast<unsigned>(__builtin_ctz(line_feeds)) : bytes, tabs_seen,
              in_run);
    form_feed = form_feed || (static_cast<unsigned>(_mm_movemask_epi8(is_form)) & before) != 0;
    if (line_feeds)
      return {i + static_cast<std::size_t>(__builtin_ctz(line_feeds)) + 1, true, tabs_seen,
              form_feed};
  }
  return {size, false, tabs_seen, form_feed};
#else
  (void)in_run;
  const void* feed = std::memchr(data, '\n', size);
  const std::size_t length =
      feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) : size;
  const std::string_view line(data, length);
  form_feed = line.find('\f') != std::string_view::npos;
  return {feed ? length + 1 : size, feed != nullptr, find_tabs(line), form_feed};
#endif
}

// The usual line, quickly: tabs only as indentation, then text up to a line
// feed within `size` bytes, no other byte below 13 before it. Returns false,
// having found nothing, for any other line.
[[gnu::always_inline]] inline bool scan_usual_line(const char* data, std::size_t size, Scan& scan) {
  std::size_t at = 0;
  while (at < size && data[at] == '\t') ++at;
  const std::size_t leading = at;
#ifdef __SSE2__
  const __m128i twelve = _mm_set1_epi8(12);
  for (; at < size; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const unsigned valid = size - at >= 16 ? 0xffffu : (1u << (size - at)) - 1;
    const auto low = static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, twelve), chunk))) &
                     valid;
    if (low == 0) continue;
    const std::size_t first = at + static_cast<std::size_t>(__builtin_ctz(low));
    if (data[first] != '\n') return false;
    scan = {first + 1, true, {leading, false}, false};
    return true;
  }
#else
  (void)data;
  (void)size;
#endif
  return false;
}

}  // namespace

Tabs find_tabs(std::string_view line) {
  Tabs tabs;
  while (tabs.leading < line.size() && line[tabs.leading] == '\t') ++tabs.leading;
  tabs.elsewhere = line.find('\t', tabs.leading) != std::string_view::npos;
  return tabs;
}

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
    Scan scan;
    if (!scan_usual_line(start, LineSource::piece, scan))
      scan = scan_line(start, LineSource::piece);
    std::size_t length = scan.length;
    if (!scan.line_feed && start[length] == '\n') ++length;
    tabs_ = scan.tabs;
    form_feed_ = scan.form_feed;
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
// Rare, so its tabs are looked for again on the whole piece.
bool LineSource::next_spilled_piece() {
  spill_.clear();
  form_feed_ = false;
  bool line_feed = false;
  while (!line_feed && spill_.size() < piece && fill()) {
    const char* start = buffer_.data() + pos_;
    Scan scan = scan_line(start, std::min(piece - spill_.size(), available()));
    spill_.append(start, scan.length);
    pos_ += scan.length;
    form_feed_ = form_feed_ || scan.form_feed;
    line_feed = scan.line_feed;
  }
  if (!line_feed && spill_.size() == piece && fill() && buffer_[pos_] == '\n') {
    spill_.push_back('\n');
    ++pos_;
  }
  tabs_ = find_tabs(std::string_view(spill_).substr(0, spill_.find('\n')));
  return !spill_.empty();
}

std::size_t LineSource::skip_empty_lines_slowly(std::size_t most) {
  if (!fill()) return 0;
  const char* start = buffer_.data() + pos_;
  const std::size_t within = std::min(most, available());
  std::size_t count = 0;
  while (count < within && start[count] == '\n') ++count;
  pos_ += count;
  return count;
}

std::string_view LineSource::take(std::size_t most) {
  if (!fill()) return {};
  const std::size_t count = std::min(most, available());
  const std::string_view bytes(buffer_.data() + pos_, count);
  pos_ += count;
  return bytes;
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
  return !source_.failed() && end_ >= pos_;
}

}  // namespace flipwise
