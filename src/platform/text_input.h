// The input file, read in text mode.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "page/line_source.h"

namespace flipwise {

// Applies the text-mode rules to a block just read, in place: every CR byte
// is dropped and the first Ctrl-Z ends the data (`ended` is then set).
// Returns the number of bytes kept.
std::size_t apply_text_mode(char* data, std::size_t size, bool& ended);

// Identifies a file whatever name it was reached by.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An input file read in text mode, in large blocks.
class TextFile : public ByteSource {
 public:
  // Opens `name` for reading; null (and `why`) for a missing or unreadable
  // file, a directory, or one that cannot be read twice (a pipe: then
  // `one_pass_only` is set too).
  static std::unique_ptr<TextFile> open(const std::string& name, std::string& why, bool& one_pass_only);
  ~TextFile() override;

  std::size_t read(char* buffer, std::size_t capacity) override;
  bool rewind() override;
  bool failed() const override { return !failure_.empty(); }
  std::string failure() const override { return failure_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  TextFile(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  int fd_;
  FileIdentity identity_;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace flipwise
