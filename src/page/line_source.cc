#include "page/line_source.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {
namespace {

// Derives the run at the start and whether tabs stand elsewhere from the
// bits alone.
void settle(Tabs& tabs) {
  std::size_t word = 0;
  while (word < 4 && tabs.where[word] == ~std::uint64_t{0}) ++word;
  if (word == 4) {
    tabs.leading = 256;
    tabs.elsewhere = false;
    return;
  }
  const std::uint64_t rest = tabs.where[word];
  const auto run = static_cast<unsigned>(__builtin_ctzll(~rest));
  tabs.leading = word * 64 + run;
  bool elsewhere = run < 64 && (rest >> run) != 0;
  for (std::size_t w = word + 1; w < 4; ++w) elsewhere = elsewhere || tabs.where[w] != 0;
  tabs.elsewhere = elsewhere;
}

#ifdef __SSE2__
// Scans a piece in place: up to and including its first line feed among
// the 256 bytes at `data` (all readable), else 255 bytes. Notes the tabs
// and whether a form feed stands before the line feed.
[[gnu::always_inline]] inline std::size_t scan_piece(const char* data, Tabs& tabs,
                                                     bool& form_feed) {
  const __m128i twelve = _mm_set1_epi8(12);
  std::uint64_t where[4] = {0, 0, 0, 0};
  unsigned forms = 0;
  std::size_t length = LineSource::piece;
  for (std::size_t i = 0; i < 256; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // Tab, line feed and form feed are all below 13: a chunk of text alone
    // is passed in one test.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, twelve), chunk)) == 0) continue;
    const auto feeds =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
    // Byte 255 belongs to the piece only as its line feed.
    const unsigned before = feeds ? (feeds & (0u - feeds)) - 1 : (i == 240 ? 0x7fffu : 0xffffu);
    const auto tab_bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))));
    where[i / 64] |= std::uint64_t{tab_bits & before} << (i % 64);
    forms |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\f')))) &
             before;
    if (feeds) {
      length = i + static_cast<std::size_t>(__builtin_ctz(feeds)) + 1;
      break;
    }
  }
  form_feed = forms != 0;
  if ((where[0] | where[1] | where[2] | where[3]) == 0) {
    tabs = Tabs{};
    return length;
  }
  for (int w = 0; w < 4; ++w) tabs.where[w] = where[w];
  settle(tabs);
  return length;
}
#endif

}  // namespace

Tabs find_tabs(std::string_view line) {
  Tabs tabs;
  for (std::size_t i = 0; i < line.size() && i < 256; ++i)
    if (line[i] == '\t') tabs.where[i / 64] |= std::uint64_t{1} << (i % 64);
  settle(tabs);
  return tabs;
}

LineSource::LineSource(ByteSource& source) : source_(source), buffer_(block + scan_slack) {}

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
#ifdef __SSE2__
  // With more than a piece in the buffer, the piece and the byte after it
  // (its line feed, perhaps) are both at hand.
  if (available() > LineSource::piece) {
    const char* start = buffer_.data() + pos_;
    const std::size_t length = scan_piece(start, tabs_, form_feed_);
    pos_ += length;
    piece = std::string_view(start, length);
    return true;
  }
#endif
  if (!next_spilled_piece()) return false;
  piece = std::string_view(spill_, spill_size_);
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

// The piece near the end of a block (or any, without SSE2): gathered into
// spill_ across refills, then looked at again as a whole.
bool LineSource::next_spilled_piece() {
  spill_size_ = 0;
  bool line_feed = false;
  while (!line_feed && spill_size_ < piece && fill()) {
    const char* start = buffer_.data() + pos_;
    const std::size_t most = std::min(piece - spill_size_, available());
    const void* feed = std::memchr(start, '\n', most);
    const std::size_t length =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1 : most;
    std::memcpy(spill_ + spill_size_, start, length);
    spill_size_ += length;
    pos_ += length;
    line_feed = feed != nullptr;
  }
  if (!line_feed && spill_size_ == piece && fill() && buffer_[pos_] == '\n') {
    spill_[spill_size_++] = '\n';
    ++pos_;
  }
  const std::string_view text(spill_, spill_size_ - (line_feed || spill_size_ > piece));
  tabs_ = find_tabs(text);
  form_feed_ = text.find('\f') != std::string_view::npos;
  return spill_size_ > 0;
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
