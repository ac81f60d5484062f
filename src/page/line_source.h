// Where the reader's lines come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/wide_copy.h"

namespace flipwise {

// Where the tabs of a piece are: a run at its start (indentation), whether
// any other follows, and a bit for each (byte i is bit i % 64 of word
// i / 64), so that expanding them needs no second look at the bytes.
struct Tabs {
  std::size_t leading = 0;
  bool elsewhere = false;
  std::uint64_t where[4] = {};  // a piece has at most 256 bytes
  bool any() const { return leading > 0 || elsewhere; }
};

// The same, looked for byte by byte in the first 256 bytes of `line`.
Tabs find_tabs(std::string_view line);

// Where the line feeds, tabs and form feeds are in 64 bytes of input, a
// bit for each byte.
struct BlockMasks {
  std::uint64_t feeds = 0;
  std::uint64_t tabs = 0;
  std::uint64_t forms = 0;
  std::uint64_t returns = 0;  // carriage returns, where the line source drops them
};

// A source of raw bytes: a text-mode file in the program, a string in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `capacity` bytes; returns 0 at the end of the data or on a
  // read error (then failed() is true).
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
  // Starts again from the first byte; false when the source cannot.
  virtual bool rewind() = 0;
  virtual bool failed() const { return false; }
  // The cause of a failure, for the message.
  virtual std::string failure() const { return {}; }
  // True when the data is no longer what it was when the source was opened:
  // a file truncated, grown, rewritten or replaced since; true also when
  // that could not be looked at, and look_failure() then says why.
  virtual bool changed() const { return false; }
  virtual std::string look_failure() const { return {}; }
  // Goes on reading from byte `offset`; false when the source cannot.
  virtual bool seek(std::uint64_t offset) {
    (void)offset;
    return false;
  }
  // Hands its carriage returns on from now on, rather than dropping them,
  // for the line source to drop as it finds the lines; false (and nothing
  // changes) for a source that drops none or must drop them itself.
  virtual bool leave_returns() { return false; }
};

// Buffers a ByteSource and cuts it into lines.
class LineSource {
 public:
  // With `drop_returns`, every carriage return of the source is left out
  // of what it hands over, as a text file read in text mode leaves them.
  explicit LineSource(ByteSource& source, bool drop_returns = false);

  // The longest piece of a line one read hands over.
  static constexpr std::size_t piece = 255;

  // Puts the next piece of input into `line`: at most 255 bytes, up to and
  // including a line feed. A piece of 255 bytes that is followed at once by
  // its line's line feed takes that line feed too, so a line of exactly 255
  // characters is not followed by an empty one. Returns false, with `line`
  // empty, only when no byte is left.
  bool next_line(std::string& line);
  // The same piece as a view, valid until the next read: no copy is made
  // when the piece lies whole in the buffer. The wide_slack bytes after the piece
  // can be read too (their values are of no meaning), so that it can be
  // copied in whole 16-byte steps.
  bool next_view(std::string_view& piece);
  // The tabs in the last piece (to expand), and whether it holds a form feed
  // (a page break to cut at).
  const Tabs& tabs() const { return tabs_; }
  bool has_form_feed() const { return form_feed_; }

  // Takes the empty lines (line feeds alone) that come next, up to `most`,
  // within what is buffered; returns how many it took.
  std::size_t skip_empty_lines(std::size_t most) {
    // The usual case, at once.
    if (pos_ < end_ && buffer_[pos_] != '\n' && (!drop_returns_ || buffer_[pos_] != '\r')) return 0;
    return skip_empty_lines_slowly(most);
  }

  // Takes the lines of only spaces (none, or up to 255) that come next, up
  // to `most`, within what is buffered: the lines, and how many of them
  // had a space.
  struct BlankRun {
    std::size_t lines = 0;
    std::size_t spaced = 0;
  };
  BlankRun skip_blank_lines(std::size_t most) {
    if (pos_ < end_ && buffer_[pos_] != ' ' && buffer_[pos_] != '\n') return {};
    return skip_blank_lines_slowly(most);
  }

  // Takes the copies of `piece` (the last piece handed over, a whole line)
  // that follow it at once, up to `most`, within what is buffered; returns
  // how many it took. Nothing when the piece is not in the buffer.
  std::size_t skip_repeats(std::string_view piece, std::size_t most) {
    if (pos_ >= end_ || piece.empty() || buffer_[pos_] != piece[0]) return 0;  // the usual case
    return skip_repeats_slowly(piece, most);
  }

  // Takes the next line when it is plain: of 1 to 255 bytes before its
  // line feed, with no form feed, no tab but those it begins with, and no
  // blank at its end, so that its normalised length is known from where
  // its tabs and line feed are. Gives its bytes before the line feed
  // (valid until the next read; the wide_slack bytes after it can be read)
  // and how many tabs it begins with. False, taking nothing, when it is
  // not plain or not whole in the buffer with a piece after it.
  bool next_plain(std::string_view& line, std::size_t& leading);

  // The next bytes, at most `most`, as they lie in the buffer (valid until
  // the next read), carriage returns and all; empty only at the end of the
  // data.
  std::string_view take(std::size_t most);

  // Goes on reading at byte `offset` of the source, where a stretch that
  // ends at `end` begins; when the stretch fits a block, the block read is
  // the one that ends there, so that reading stretches from the last to the
  // first reads each byte about once.
  bool seek(std::uint64_t offset, std::uint64_t end);

  // Starts again from the source's first byte.
  bool rewind();
  ByteSource& source() { return source_; }

 private:
  bool fill();
  // Fills, and with drop_returns_ steps past the returns that come next.
  bool fill_past_returns();
  // The line feeds of the buffer from pos_ on, of the masks of the 64 bytes
  // there or of those last looked at when they reach that far (then `at`
  // is where pos_ is among them); none means none within those 64 bytes.
  std::uint64_t feeds_ahead(std::size_t& at);
  bool next_spilled_piece();
  // Hands over the piece of `length` bytes at pos_ found by the masks, of
  // which `returns` (a count) are carriage returns, the last at `last`:
  // where its one return stands before its line feed, that line feed is
  // moved onto it; false where the returns lie elsewhere.
  bool take_found_piece(std::size_t length, int returns, std::size_t last, std::string_view& piece);
  std::size_t skip_empty_lines_slowly(std::size_t most);
  std::size_t skip_repeats_slowly(std::string_view piece, std::size_t most);
  BlankRun skip_blank_lines_slowly(std::size_t most);
  std::size_t available() const { return end_ - pos_; }

  static constexpr std::size_t block = 64 * 1024;        // bytes asked of the source at once
  static constexpr std::size_t scan_slack = wide_slack;  // read past the data by scans, copies

  ByteSource& source_;
  bool drop_returns_;
  std::vector<char> buffer_;
  std::uint64_t buffer_start_ = 0;         // where in the source buffer_[0] is
  std::uint64_t read_limit_ = UINT64_MAX;  // after seek(): no reading past the stretch
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  Tabs tabs_;
  bool form_feed_ = false;
  // The 64 bytes of the buffer at masks_at_, looked at once for all the
  // short lines they hold; no line feed in them once the buffer changes.
  BlockMasks masks_;
  std::size_t masks_at_ = 0;
  // A piece that straddles two blocks, with the same slack behind it.
  char spill_[piece + 1 + scan_slack] = {};
  std::size_t spill_size_ = 0;
};

}  // namespace flipwise
