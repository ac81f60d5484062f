// The holding file: the backs of the sheets, kept until they are printed.
#pragma once

#include "page/line_source.h"
#include "page/sink.h"

namespace flipwise {

// Where the backs are kept: written during the fronts, each laid out as it
// will print, and read back after rewind() to be copied to the destination.
// Writes go to its end and reads go on from the last seek() or rewind(),
// apart: a batch's backs are read while the next batch's are written.
class HoldingStore : public Sink, public ByteSource {};

}  // namespace flipwise
