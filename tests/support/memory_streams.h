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

 private:
  std::string text_;
  std::size_t offset_ = 0;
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
