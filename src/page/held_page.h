// The holding file's records: the pages kept for the backs of the sheets.
#pragma once

#include <string>

#include "page/line_source.h"
#include "page/reader.h"
#include "page/sink.h"

namespace flipwise {

// A held page is stored as the reader left it, not laid out, so that the
// backs are laid out exactly like the fronts: its top blank count and line
// count, then each line as its length and its bytes; the numbers are 32-bit
// in this machine's byte order, as the file lives only for this run.
// Lengths make the record safe for any byte, form feeds included.

// Where held pages are kept: written during the fronts, read back for the
// backs after rewind().
class HoldingStore : public Sink, public ByteSource {};

// Appends the page (`lines`, `page.last_lines`, `page.last_lead`) to
// `holding`. Returns the line being written when the holding sink failed,
// if it failed during this page; null otherwise.
const std::string* hold_page(Sink& holding, const PageBuffer& lines, const ReaderState& page);

enum class HeldPage { page, end, damaged };

// Reads the next held page into `lines` and `page.last_lines` and
// `page.last_lead`. Returns end when no record is left, and damaged when the
// holding file cannot be read or does not hold what hold_page wrote.
HeldPage read_held_page(LineSource& holding, PageBuffer& lines, ReaderState& page);

}  // namespace flipwise
