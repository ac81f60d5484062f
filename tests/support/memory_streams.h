// In-memory byte sources and sinks for tests and the fuzzer.
#pragma once

#include <string>
#include <string_view>

#include "page/line_source.h"
#include "page/sink.h"

namespace flipwise {

// A ByteSource over a fixed string.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  std::size_t read(char* buffer, std::size_t capacity) override;
  bool rewind() override {
    offset_ = 0;
    return true;
  }
  bool seek(std::uint64_t offset) override {
    if (offset > text_.size()) return false;
    offset_ = static_cast<std::size_t>(offset);
    return true;
  }

 private:
  std::string text_;
  std::size_t offset_ = 0;
};

// A StringSource that can also be read from any byte, and counts what it
// hands out.
class SeekableSource : public StringSource {
 public:
  using StringSource::StringSource;
  std::size_t read(char* buffer, std::size_t capacity) override {
    std::size_t got = StringSource::read(buffer, capacity);
    bytes_read_ += got;
    ++reads_;
    return got;
  }
  bool seek(std::uint64_t offset) override { return StringSource::seek(offset); }
  std::uint64_t bytes_read() const { return bytes_read_; }
  int reads() const { return reads_; }

 private:
  std::uint64_t bytes_read_ = 0;
  int reads_ = 0;
};

// A sink that keeps everything in memory, for tests and the fuzzer.
class StringSink : public Sink {
 public:
  // Bytes delivered so far, flushed first.
  const std::string& text() {
    flush();
    return text_;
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
