// The holding file: the pages kept for the backs of the sheets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "page/held_page.h"
#include "page/opened.h"
#include "platform/unnamed_file.h"

namespace flipwise {

// A temporary file with no name, so nothing is left of it however the
// program ends. What is written goes to its end and what is read comes from
// where the last rewind or seek put the reading, each at an offset of its
// own: a batch's backs are read while the next batch's are written.
class HoldingFile : public HoldingStore {
 public:
  // Makes one in $TMPDIR, or /tmp; fails with the cause and the folder.
  static Opened<HoldingFile> create();

  std::size_t read(char* buffer, std::size_t capacity) override;
  // Flushes what was written and goes back to the first byte.
  bool rewind() override;
  bool seek(std::uint64_t offset) override;
  bool failed() const override { return Sink::failed() || !read_failure_.empty(); }
  std::string failure() const override {
    return read_failure_.empty() ? Sink::failure() : read_failure_;
  }

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  explicit HoldingFile(std::unique_ptr<UnnamedFile> file) : file_(std::move(file)) {}
  std::unique_ptr<UnnamedFile> file_;
  std::uint64_t end_ = 0;      // where the next write goes
  std::uint64_t reading_ = 0;  // where the next read begins
  std::string read_failure_;
};

}  // namespace flipwise
