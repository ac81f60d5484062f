// What opening a file, a device or a spooler gives: the thing, or why not.
#pragma once

#include <memory>
#include <string>

namespace flipwise {

template <typename T>
struct Opened {
  std::unique_ptr<T> value;  // null when it could not be opened
  std::string cause;         // then why, for the operator
  explicit operator bool() const { return value != nullptr; }
};

}  // namespace flipwise
