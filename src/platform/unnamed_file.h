// Files with no name, for what the program keeps only while it runs, and
// whole writes to any descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/opened.h"

namespace flipwise {

// A read-write file in $TMPDIR (or /tmp) that never has a name: nobody can
// guess or open it, and the system removes it when its descriptor closes,
// however the program ends.
class UnnamedFile {
 public:
  // `what` names it in the cause of a failure: "cannot create WHAT in DIR: ...".
  static Opened<UnnamedFile> create(std::string_view what);
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  int fd() const { return fd_; }

 private:
  explicit UnnamedFile(int fd) : fd_(fd) {}
  int fd_;
};

// Where the files with no name are made: $TMPDIR, or /tmp.
std::string temporary_directory();

// The bytes free for an ordinary user in the file system of `folder`;
// none when it cannot be asked.
std::optional<std::uint64_t> free_bytes(const std::string& folder);

// Writes all of `bytes`, retrying partial writes, and waiting when the
// descriptor was left non-blocking by whoever started the program. Leaves
// errno on failure, and in `written` (if given) how many bytes got out.
bool write_all(int fd, std::string_view bytes, std::size_t* written = nullptr);

}  // namespace flipwise
