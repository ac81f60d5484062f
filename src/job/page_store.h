// Pages laid out once and copied out again: the backs held for their
// sheets, and the fronts kept to print sheets again after a jam.
#pragma once

#include <cstdint>
#include <string>

#include "job/size_list.h"
#include "page/held_page.h"
#include "page/line_source.h"
#include "page/reader.h"
#include "page/sink.h"
#include "page/writer.h"

namespace flipwise {

class PageStore {
 public:
  // Pages go to `store` and are read back through `reading`. With `sized`
  // each page's size is kept, so that any run of them can be copied out,
  // in order or last first; without, only all of them in order. The sizes
  // past those kept in memory go to a store made by `spill` (may be empty).
  PageStore(HoldingStore& store, LineSource& reading, bool sized, SizeList::CreateStore spill);

  // Lays the reader's page out at the store's end, as `writer` lays out
  // page `writer.position.page_number`.
  void add(Writer& writer, const PageBuffer& lines, const ReaderState& page);
  int pages() const { return pages_; }
  // Hands what was laid out on to the store; false once a write failed.
  bool flush() { return store_.flush(); }

  // Copies pages [first, first + count) of those added, in order or with
  // `reversed` last first, to `out`. False when they cannot be read, said
  // by `failure()`.
  bool copy_out(int first, int count, bool reversed, Sink& out);

  // Asked after every page: the read side's failure, known only after a
  // copy, is kept then rather than asked of the store each time.
  bool failed() const {
    return !failure_.empty() || read_failed_ || written().failed() || sizes_.failed();
  }
  // The line that says why, without the "***** ".
  std::string failure() const;

 private:
  const Sink& written() const { return store_; }
  const ByteSource& read() const { return store_; }
  std::uint64_t offset_of(int page);
  bool copy_bytes(std::uint64_t from, std::uint64_t to, Sink& out);

  HoldingStore& store_;
  LineSource& reading_;
  bool sized_;
  SizeList sizes_;
  int pages_ = 0;
  // The page whose offset was last asked for, and that offset.
  int cursor_page_ = 0;
  std::uint64_t cursor_offset_ = 0;
  std::string failure_;
  bool read_failed_ = false;
};

}  // namespace flipwise
