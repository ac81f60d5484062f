#include "page/line_source.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace flipwise {
namespace {

// Copies `size` bytes from `in` to `out` but the carriage returns; says how
// many it copied.
std::size_t copy_without_returns(char* out, const char* in, std::size_t size) {
  std::size_t kept = 0;
  while (const void* found = std::memchr(in, '\r', size)) {
    const auto run = static_cast<std::size_t>(static_cast<const char*>(found) - in);
    std::memcpy(out + kept, in, run);
    kept += run;
    in += run + 1;
    size -= run + 1;
  }
  std::memcpy(out + kept, in, size);
  return kept + size;
}

// Derives the run at the start and whether tabs stand elsewhere, for tabs
// all in the first 64 bytes, not all of them tabs: the usual case.
inline void settle_first_word(Tabs& tabs) {
  const std::uint64_t bits = tabs.where[0];
  tabs.leading = static_cast<std::size_t>(__builtin_ctzll(~bits));
  tabs.elsewhere = (bits >> tabs.leading) != 0;
}

// Derives the run at the start and whether tabs stand elsewhere from the
// bits alone.
void settle(Tabs& tabs) {
  if ((tabs.where[1] | tabs.where[2] | tabs.where[3]) == 0 && tabs.where[0] != ~std::uint64_t{0}) {
    settle_first_word(tabs);
    return;
  }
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
  bool elsewhere = (rest >> run) != 0;
  for (std::size_t w = word + 1; w < 4; ++w) elsewhere = elsewhere || tabs.where[w] != 0;
  tabs.elsewhere = elsewhere;
}

#ifdef __SSE2__
// Whole 64-byte steps: a line of text mostly ends within the first, so
// that one test, not one per 16 bytes, finds its end.
struct Block {
  __m128i bytes[4];
  explicit Block(const char* data) {
    for (int i = 0; i < 4; ++i)
      bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
  }
  static std::uint64_t bits(const __m128i (&hits)[4]) {
    std::uint64_t all = 0;
    for (int i = 0; i < 4; ++i)
      all |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits[i]))} << (16 * i);
    return all;
  }
  // A bit for each byte equal to `c`.
  std::uint64_t equal(char c) const {
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i hits[4] = {_mm_cmpeq_epi8(bytes[0], wanted), _mm_cmpeq_epi8(bytes[1], wanted),
                             _mm_cmpeq_epi8(bytes[2], wanted), _mm_cmpeq_epi8(bytes[3], wanted)};
    return bits(hits);
  }
  // True when any byte is `c`: quicker than its bits, for a byte that is
  // rarely there.
  bool has(char c) const {
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes[0], wanted), _mm_cmpeq_epi8(bytes[1], wanted)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes[2], wanted), _mm_cmpeq_epi8(bytes[3], wanted)));
    return _mm_movemask_epi8(hits) != 0;
  }
};

// With `returns`, the carriage returns too.
BlockMasks masks_of(const char* data, bool returns) {
  const Block block(data);
  return {block.equal('\n'), block.equal('\t'), block.has('\f') ? block.equal('\f') : 0,
          returns && block.has('\r') ? block.equal('\r') : 0};
}

// Bits below the lowest set bit of `bits`.
inline std::uint64_t below_first(std::uint64_t bits) { return (bits & (0 - bits)) - 1; }

// The carriage returns of a piece: how many, and where the last is.
struct Returns {
  int count = 0;
  std::size_t last = 0;
  void add(std::uint64_t bits, std::size_t at) {
    if (bits == 0) return;
    count += __builtin_popcountll(bits);
    last = at + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
  }
};

// Scans a piece in place whose first 64 bytes, of `masks`, hold no line
// feed: up to and including its first line feed among the 256 bytes at
// `data` (all readable), else 255 bytes. Notes the tabs, whether a form
// feed stands before the line feed and, where the masks have them, the
// carriage returns.
std::size_t scan_long_piece(const char* data, const BlockMasks& masks, Tabs& tabs, bool& form_feed,
                            Returns& returns, bool drop_returns) {
  tabs.where[0] = masks.tabs;
  std::uint64_t forms = masks.forms;
  returns.add(masks.returns, 0);
  for (std::size_t at = 64; at < 256; at += 64) {
    const Block block(data + at);
    const std::uint64_t feeds = block.equal('\n');
    // Byte 255 belongs to the piece only as its line feed.
    const std::uint64_t before =
        feeds ? below_first(feeds) : (at == 192 ? ~std::uint64_t{0} >> 1 : ~std::uint64_t{0});
    tabs.where[at / 64] = block.equal('\t') & before;
    if (block.has('\f')) forms |= block.equal('\f') & before;
    if (drop_returns && block.has('\r')) returns.add(block.equal('\r') & before, at);
    if (feeds) {
      for (std::size_t w = at / 64 + 1; w < 4; ++w) tabs.where[w] = 0;
      form_feed = forms != 0;
      settle(tabs);
      return at + static_cast<std::size_t>(__builtin_ctzll(feeds)) + 1;
    }
  }
  form_feed = forms != 0;
  settle(tabs);
  return LineSource::piece;
}

// Takes the piece at bit `at` of the masks of a block, whose line feeds
// from there on are `feeds` (not none): the tabs and form feeds before the
// first of them.
[[gnu::always_inline]] inline std::size_t take_from_block(const BlockMasks& masks, std::size_t at,
                                                          std::uint64_t feeds, Tabs& tabs,
                                                          bool& form_feed) {
  const std::uint64_t before = below_first(feeds);
  const std::uint64_t where = (masks.tabs >> at) & before;
  form_feed = ((masks.forms >> at) & before) != 0;
  tabs.where[0] = where;
  tabs.where[1] = tabs.where[2] = tabs.where[3] = 0;
  settle_first_word(tabs);  // the line feed's bit is clear, so not all 64 are set
  return static_cast<std::size_t>(__builtin_ctzll(feeds)) + 1;
}

// The tabs a line begins with, of those before its end in `tabs`; none
// when any other tab comes before its end (then it is not plain).
inline bool leading_tabs_only(std::uint64_t tabs, std::size_t& leading) {
  leading = static_cast<std::size_t>(__builtin_ctzll(~tabs));  // its end is no tab
  return (tabs >> leading) == 0;
}

// The bytes before the line feed of the plain line at `data`, whose first
// 64 bytes, of `first`, hold none; 0 when the line is not plain within its
// first 256 bytes. Its tabs, all leading, are in `leading`. With
// `drop_returns`, one carriage return just before its line feed is among
// those bytes; one anywhere else makes it not plain.
std::size_t long_plain_line(const char* data, const BlockMasks& first, std::size_t& leading,
                            bool drop_returns) {
  if (first.forms != 0 || first.returns != 0 || first.tabs == ~std::uint64_t{0} ||
      !leading_tabs_only(first.tabs, leading))
    return 0;
  for (std::size_t at = 64; at < 256; at += 64) {
    const BlockMasks masks = masks_of(data + at, drop_returns);
    const std::uint64_t before = masks.feeds ? below_first(masks.feeds) : ~std::uint64_t{0};
    const std::uint64_t returns = masks.returns & before;
    if (returns != 0 && returns != (masks.feeds & (0 - masks.feeds)) >> 1) return 0;
    if (((masks.tabs | masks.forms) & before) != 0) return 0;
    if (masks.feeds) return at + static_cast<std::size_t>(__builtin_ctzll(masks.feeds));
  }
  return 0;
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

LineSource::LineSource(ByteSource& source, bool drop_returns)
    : source_(source), drop_returns_(drop_returns), buffer_(block + scan_slack) {}

bool LineSource::fill() {
  if (pos_ < end_) return true;
  buffer_start_ += end_;
  pos_ = 0;
  masks_ = {};
  const std::uint64_t left = read_limit_ - buffer_start_;
  end_ = left == 0
             ? 0
             : source_.read(buffer_.data(), left < block ? static_cast<std::size_t>(left) : block);
  return end_ > 0;
}

#ifdef __SSE2__
std::uint64_t LineSource::feeds_ahead(std::size_t& at) {
  at = pos_ - masks_at_;
  std::uint64_t feeds = 0;
  if (at >= 64 || (feeds = masks_.feeds >> at) == 0) {
    masks_ = masks_of(buffer_.data() + pos_, drop_returns_);
    masks_at_ = pos_;
    at = 0;
    feeds = masks_.feeds;
  }
  return feeds;
}
#endif

bool LineSource::next_view(std::string_view& piece) {
#ifdef __SSE2__
  // With more than a piece in the buffer, the piece and the byte after it
  // (its line feed, perhaps) are both at hand. Most lines end within the
  // 64 bytes last looked at, or else within 64 bytes of their start.
  if (available() > LineSource::piece) {
    const char* start = buffer_.data() + pos_;
    std::size_t at = 0, length;
    Returns returns;
    const std::uint64_t feeds = feeds_ahead(at);
    if (feeds != 0) {
      length = take_from_block(masks_, at, feeds, tabs_, form_feed_);
      returns.add((masks_.returns >> at) & below_first(feeds), 0);
    } else {
      length = scan_long_piece(start, masks_, tabs_, form_feed_, returns, drop_returns_);
    }
    if (take_found_piece(length, returns.count, returns.last, piece)) return true;
  }
#endif
  if (!next_spilled_piece()) return false;
  piece = std::string_view(spill_, spill_size_);
  return true;
}

bool LineSource::take_found_piece(std::size_t length, int returns, std::size_t last,
                                  std::string_view& piece) {
  char* const start = buffer_.data() + pos_;
  // A piece cut at its most bytes takes its line feed when that comes at
  // once: past a return, only the piece gathered byte by byte sees it.
  if (drop_returns_ && length == LineSource::piece && start[length] == '\r') return false;
  if (returns == 0) {
    pos_ += length;
    piece = std::string_view(start, length);
    return true;
  }
  // A line of CR LF: the piece ends where the return stood.
  if (returns != 1 || length < 2 || last != length - 2 || start[length - 1] != '\n') return false;
  start[length - 2] = '\n';
  pos_ += length;
  piece = std::string_view(start, length - 1);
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
    spill_size_ += drop_returns_ ? copy_without_returns(spill_ + spill_size_, start, length)
                                 : (std::memcpy(spill_ + spill_size_, start, length), length);
    pos_ += length;
    line_feed = feed != nullptr;
  }
  if (!line_feed && spill_size_ == piece && fill_past_returns() && buffer_[pos_] == '\n') {
    spill_[spill_size_++] = '\n';
    ++pos_;
  }
  const std::string_view text(spill_, spill_size_ - (line_feed || spill_size_ > piece));
#ifdef __SSE2__
  // 64 bytes at a time, as the buffer's pieces: every line of a file with
  // no line feed comes this way. The spill has room for the 256 read.
  tabs_ = {};
  std::uint64_t forms = 0;
  for (std::size_t at = 0; at < text.size(); at += 64) {
    const Block block(spill_ + at);
    const std::uint64_t within =
        text.size() - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (text.size() - at)) - 1;
    tabs_.where[at / 64] = block.equal('\t') & within;
    forms |= block.equal('\f') & within;
  }
  settle(tabs_);
  form_feed_ = forms != 0;
#else
  tabs_ = find_tabs(text);
  form_feed_ = text.find('\f') != std::string_view::npos;
#endif
  return spill_size_ > 0;
}

std::size_t LineSource::skip_empty_lines_slowly(std::size_t most) {
  if (!fill()) return 0;
  const char* start = buffer_.data() + pos_;
  if (drop_returns_) {
    // The returns among them, and before the next line, are left out; past
    // returns that end the buffer, the next block is looked at, as the
    // line feed that follows them would have been in the buffer.
    std::size_t count = 0;
    do {
      start = buffer_.data() + pos_;
      std::size_t at = 0;
      for (; at < available() && count < most; ++at) {
        if (start[at] == '\n')
          ++count;
        else if (start[at] != '\r')
          break;
      }
      pos_ += at;
    } while (pos_ == end_ && count < most && buffer_[pos_ - 1] == '\r' && fill());
    return count;
  }
  const std::size_t within = std::min(most, available());
  std::size_t count = 0;
  while (count < within && start[count] == '\n') ++count;
  pos_ += count;
  return count;
}

bool LineSource::fill_past_returns() {
  while (fill()) {
    if (!drop_returns_ || buffer_[pos_] != '\r') return true;
    ++pos_;
  }
  return false;
}

LineSource::BlankRun LineSource::skip_blank_lines_slowly(std::size_t most) {
  const char* const start = buffer_.data() + pos_;
  const char* const end = buffer_.data() + end_;
  BlankRun run;
  const char* line = start;  // where the line being looked at begins
  const char* at = start;
  // Takes the line ending at `feed`; false when it is not to be taken.
  auto take = [&](const char* feed) {
    if (run.lines == most || feed - line > static_cast<std::ptrdiff_t>(piece)) return false;
    run.spaced += feed != line;
    ++run.lines;
    line = feed + 1;
    return true;
  };
#ifdef __SSE2__
  // 16 bytes at a time: the line feeds among spaces, up to the first other
  // byte.
  const __m128i spaces = _mm_set1_epi8(' '), feeds = _mm_set1_epi8('\n');
  for (; end - at >= 16; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto feed_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feeds)));
    const auto blank_bits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, spaces), _mm_cmpeq_epi8(chunk, feeds))));
    const unsigned other = ~blank_bits & 0xffffu;
    const unsigned usable = other ? feed_bits & ((other & (0u - other)) - 1) : feed_bits;
    for (unsigned bits = usable; bits != 0; bits &= bits - 1)
      if (!take(at + __builtin_ctz(bits))) goto done;
    // Text, or more spaces than a piece holds on the line still open.
    if (other != 0 || at + 16 - line > static_cast<std::ptrdiff_t>(piece)) goto done;
  }
#endif
  for (; at < end; ++at) {
    if (*at == '\n') {
      if (!take(at)) break;
    } else if (*at != ' ' || at - line == static_cast<std::ptrdiff_t>(piece)) {
      break;  // text, or a line of more spaces than a piece holds
    }
  }
done:
  pos_ += static_cast<std::size_t>(line - start);
  return run;
}

std::size_t LineSource::skip_repeats_slowly(std::string_view piece, std::size_t most) {
  const char* next = buffer_.data() + pos_;
  if (piece.data() < buffer_.data() || piece.data() + piece.size() != next) return 0;
  // The bytes repeat the piece for as long as each equals the one a piece
  // before it.
  const std::size_t period = piece.size();
  const std::size_t limit = std::min(available(), most * period);
  const char* const before = next - period;
  std::size_t same = 0;
#ifdef __SSE2__
  for (; same + 16 <= limit; same += 16) {
    const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + same));
    const __m128i behind = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + same));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ahead, behind)));
    if (equal != 0xffff) {
      same += static_cast<std::size_t>(__builtin_ctz(~equal));
      break;
    }
  }
#endif
  while (same < limit && next[same] == before[same]) ++same;
  const std::size_t count = same / period;
  pos_ += count * period;
  return count;
}

bool LineSource::next_plain(std::string_view& line, std::size_t& leading) {
#ifdef __SSE2__
  // The 256 bytes a line may need a look at are all in the buffer.
  if (available() <= piece) return false;
  char* const start = buffer_.data() + pos_;
  std::size_t at = 0;
  const std::uint64_t feeds = feeds_ahead(at);
  std::size_t length = 0;
  bool with_return = false;  // a CR LF line: the return is not its text
  leading = 0;
  if (feeds != 0) {
    const std::uint64_t before = below_first(feeds);
    if (((masks_.forms >> at) & before) != 0 ||
        !leading_tabs_only((masks_.tabs >> at) & before, leading))
      return false;
    length = static_cast<std::size_t>(__builtin_ctzll(feeds));
    if (const std::uint64_t returns = (masks_.returns >> at) & before) {
      if (returns != std::uint64_t{1} << (length - 1)) return false;
      with_return = true;
    }
  } else if ((length = long_plain_line(start, masks_, leading, drop_returns_)) == 0) {
    return false;  // and `leading` may be the tabs of a line that is not plain
  } else {
    with_return = drop_returns_ && start[length - 1] == '\r';
  }
  const std::size_t text = length - (with_return ? 1 : 0);
  // Empty, blank (tabs alone) or ending in a blank: the reader's own steps.
  if (text == leading || start[text - 1] == ' ') return false;
  if (with_return) start[text] = '\n';  // the byte after the line is its line feed
  line = std::string_view(start, text);
  pos_ += length + 1;
  return true;
#else
  (void)line, (void)leading;
  return false;
#endif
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
  masks_ = {};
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
  masks_ = {};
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
