/*
 * Appends laid-out pages to a holding store and copies runs of them out again through a line
 * source. Adding a page measures how far the store grew; copying turns those sizes back into byte
 * ranges, read and written piece by piece. Causes are kept in the object, to be asked for after a
 * false return.
 */
#include "job/page_store.h"

#include <utility>

namespace flipwise {

PageStore::PageStore(HoldingStore& store, LineSource& reading, bool sized,
                     SizeList::CreateStore spill)
    : store_(store), reading_(reading), sized_(sized) {
  sizes_.spill_to(std::move(spill));
}

void PageStore::add(Writer& writer, const PageBuffer& lines, const ReaderState& page) {
  ++pages_;
  if (!sized_) {
    print_page(writer, store_, lines, page);
    return;
  }
  const std::uint64_t start = store_.position();
  print_page(writer, store_, lines, page);
  // Sizes, not offsets: 4 bytes a page. One of 4 GiB or more is beyond any
  // printer, and refused.
  const std::uint64_t size = store_.position() - start;
  if (size > UINT32_MAX) failure_ = "a page of more than 4 GiB cannot be printed again";
  sizes_.push_back(static_cast<std::uint32_t>(size));
}

std::string PageStore::failure() const {
  if (!failure_.empty()) return failure_;
  if (written().failed()) return written().failure();
  if (read().failed()) {
    const std::string why = read().failure();
    return why.rfind("error ", 0) == 0 ? why : "error reading tmp file: " + why;
  }
  return sizes_.cause();
}

// Where page `page` begins; the store's end for `pages_`. The sizes are
// walked from the page last asked for, which is most often the one before.
std::uint64_t PageStore::offset_of(int page) {
  if (page >= pages_) return store_.position();
  // The sizes are summed forwards, so a step back starts again from page 0. With sizes 100, 250
  // and 80, page 2 begins at 350; asking then for page 1 resets the cursor and gives 100.
  if (page < cursor_page_) cursor_page_ = 0, cursor_offset_ = 0;
  while (cursor_page_ < page) cursor_offset_ += sizes_[static_cast<std::size_t>(cursor_page_++)];
  return cursor_offset_;
}

bool PageStore::copy_bytes(std::uint64_t from, std::uint64_t to, Sink& out) {
  bool read = reading_.seek(from, to);
  for (std::uint64_t left = to - from; read && left > 0;) {
    const std::string_view bytes = reading_.take(left);
    read = !bytes.empty();
    out.write(bytes);
    left -= bytes.size();
    // No cause is recorded here: `failed()` stays as it was, which lets the caller tell a failed
    // destination from a failed read.
    if (out.failed()) return false;
  }
  read_failed_ = this->read().failed();
  if (read && !read_failed_) return true;
  if (failure_.empty() && !read_failed_) failure_ = "error reading tmp file: it ended early";
  return false;
}

bool PageStore::copy_out(int first, int count, bool reversed, Sink& out) {
  if (count <= 0) return true;
  if (!store_.flush()) return false;
  if (!sized_ && (first != 0 || count != pages_ || reversed)) {
    failure_ = "the pages kept cannot be printed one by one";
    return false;
  }
  if (!sized_) return copy_bytes(0, store_.position(), out);
  if (!reversed) {
    const std::uint64_t from = offset_of(first), to = offset_of(first + count);
    return !failed() && copy_bytes(from, to, out);
  }
  // One look-up at the run's end, then each size is taken off going down, so the cursor need not
  // restart for every page. Three pages of 100, 250 and 80 bytes are copied as 350-430, 100-350,
  // 0-100.
  std::uint64_t to = offset_of(first + count);
  for (int page = first + count; page-- > first;) {
    const std::uint64_t from = to - sizes_[static_cast<std::size_t>(page)];
    if (failed() || !copy_bytes(from, to, out)) return false;
    to = from;
  }
  return true;
}

}  // namespace flipwise
