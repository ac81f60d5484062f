// Where written bytes go: the destination and the holding file.
#pragma once

#include <cstddef>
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
    if (buffer_.size() + bytes.size() > capacity) spill(bytes);
    else buffer_.append(bytes);
  }
  void put(char c) {
    if (buffer_.size() == capacity) spill({});
    buffer_.push_back(c);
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
  // Forgets a failure (a sink reused for a new printer job).
  void clear_failure() { failure_.clear(); }

 private:
  void spill(std::string_view bytes);

  std::string buffer_;
  std::string failure_;
};

// A sink that keeps everything in memory, for tests and the fuzzer.
class StringSink : public Sink {
 public:
  // Bytes delivered so far, flushed first.
  const std::string& text() {
    flush();
    return text_;
  }
  void clear() {
    flush();
    text_.clear();
  }
  // Makes every later delivery fail, as a full disk would.
  void break_after(std::size_t bytes) { limit_ = bytes; }

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  std::string text_;
  std::size_t limit_ = std::string::npos;
};

}  // namespace flipwise
