// The input file, read in text mode.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "page/line_source.h"
#include "page/opened.h"

namespace flipwise {

// Applies the text-mode rules to a block just read, in place: every CR byte
// is dropped and the first Ctrl-Z ends the data (`ended` is then set, and
// `stop`, if given, is where the Ctrl-Z stood). Returns the number of bytes
// kept.
std::size_t apply_text_mode(char* data, std::size_t size, bool& ended, std::size_t* stop = nullptr);
// The same but that the carriage returns are kept.
std::size_t end_at_ctrl_z(char* data, std::size_t size, bool& ended, std::size_t* stop = nullptr);

// The name that stands for standard input in the report, on the info line
// and in job titles.
inline const std::string standard_input_name = "(standard input)";

// Identifies a file whatever name it was reached by.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// An input file read in text mode, in large blocks.
class TextFile : public ByteSource {
 public:
  // Opens `name` for reading. Fails, with the cause, for a missing or
  // unreadable file or a directory. A FIFO is read to its end into a file
  // with no name first (in $TMPDIR), as it cannot be read twice.
  static Opened<TextFile> open(const std::string& name);
  // The same for standard input, which a pipe, say, is copied from.
  static Opened<TextFile> open_standard_input();
  ~TextFile() override;

  std::size_t read(char* buffer, std::size_t capacity) override;
  bool rewind() override;
  bool failed() const override { return !failure_.empty(); }
  std::string failure() const override { return failure_; }
  // True when the file's size or modification time differ from when it was
  // opened, or its name no longer leads to the same file; or when that
  // could not be looked at (see look_failure()).
  bool changed() const override;
  std::string look_failure() const override { return look_failure_; }
  const FileIdentity& identity() const { return identity_; }
  // Once a read has met a Ctrl-Z: the bytes before it, and those after it,
  // which are not printed. None when the data has not ended at one.
  struct CtrlZ {
    std::uint64_t at = 0;
    std::uint64_t after = 0;
  };
  std::optional<CtrlZ> ctrl_z() const;
  // The carriage returns are kept from now on, for the line source to
  // drop, but where the processor packs bytes by a mask: then dropping them
  // here, 64 bytes at a time, costs less.
  bool leave_returns() override;

 private:
  TextFile(int fd, std::string name, const struct stat& info);
  // `named`: the file can be looked up again by `name` (to see it replaced).
  static Opened<TextFile> from_descriptor(int fd, const std::string& name, bool named);
  int fd_;
  std::string name_;
  FileIdentity identity_;
  off_t size_;
  timespec modified_;
  bool ended_ = false;
  bool returns_left_ = false;
  std::uint64_t offset_ = 0;  // bytes read from the file in this pass
  std::optional<std::uint64_t> ctrl_z_at_;
  std::string failure_;
  mutable std::string look_failure_;
};

}  // namespace flipwise
