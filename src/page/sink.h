// Where written bytes go: the destination and the holding file.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace flipwise {

// A buffered byte sink. Writers append with write(), put() and spaces(); the
// bytes reach deliver() in blocks of up to 64 KiB. After the first failure
// the sink drops everything and failure() says why.
class Sink {
 public:
  Sink();
  virtual ~Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(std::string_view bytes) {
    if (used_ + bytes.size() > capacity) {
      spill(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == capacity) flush();
    buffer_[used_++] = c;
  }
  // Room for `count` bytes (at most `capacity`) at the end of what is
  // buffered; the caller fills all of it.
  char* claim(std::size_t count) {
    if (used_ + count > capacity) flush();
    char* room = buffer_.get() + used_;
    used_ += count;
    return room;
  }
  // Writes `count` spaces; nothing for zero or less.
  void spaces(int count);

  // Delivers what is buffered. Returns false once any write has failed.
  bool flush();
  // Hands everything written so far on to where it goes (a printer job is
  // submitted here). Returns false once any write has failed.
  virtual bool finish() { return flush(); }

  bool failed() const { return !failure_.empty(); }
  // A one-line description of the first failure, without a line end.
  const std::string& failure() const { return failure_; }

  static constexpr std::size_t capacity = 64 * 1024;

 protected:
  // Takes a block of bytes; returns false and calls fail() when it cannot.
  virtual bool deliver(std::string_view bytes) = 0;
  void fail(std::string why);

 private:
  void spill(std::string_view bytes);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string failure_;
};

}  // namespace flipwise
