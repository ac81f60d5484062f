// In-memory stand-ins for the keyboard and the holding file.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "page/held_page.h"
#include "job/keyboard.h"

namespace flipwise::testing {

// Hands out the given keys, then Enter for ever, as the end of input does.
class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(std::string keys) : keys_(std::move(keys)) {}
  int read_key(bool echo) override {
    echoes.push_back(echo);
    if (next_ >= keys_.size()) return 13;
    return static_cast<unsigned char>(keys_[next_++]);
  }
  std::vector<bool> echoes;  // one entry per key read

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

class MemoryHolding : public HoldingStore {
 public:
  std::size_t read(char* buffer, std::size_t capacity) override {
    std::size_t count = std::min(capacity, text_.size() - at_);
    text_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool rewind() override {
    flush();
    at_ = 0;
    return true;
  }
  // What is left unread.
  std::size_t unread() const { return text_.size() - at_; }

 protected:
  bool deliver(std::string_view bytes) override {
    text_.append(bytes);
    return true;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace flipwise::testing
