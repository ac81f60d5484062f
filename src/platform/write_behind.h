// Writing a descriptor's blocks on a thread of their own.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace flipwise {

// Writes the blocks it is given to a descriptor, in order, on a thread of
// its own: on a long job the system's copy of one block into a file or a
// pipe takes about as long as laying out the next, and the two then
// overlap. After a failed write the later blocks are dropped.
class WriteBehind {
 public:
  // None when no thread can be started: the caller writes itself then.
  static std::unique_ptr<WriteBehind> start(int fd);
  // Writes what is queued, then the thread ends.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues a copy of `bytes`; one larger than a slot is written here,
  // after those queued. False once a block has failed.
  bool write(std::string_view bytes);
  // Waits until every queued block is written; false once one has failed.
  bool drain();
  // After drain(): the bytes that reached the descriptor, and the errno of
  // the failure, if one failed.
  std::uint64_t written() const { return written_; }
  int error() const { return error_; }

  // Two large slots rather than more small ones: each hand-over wakes a
  // thread and each block is a system call, and a long job is 5 to 9 %
  // quicker with 512 KiB than with 128 KiB.
  static constexpr std::size_t slot_size = 512 * 1024;
  // A sink writes its first MiB itself: a short job needs no thread.
  static constexpr std::size_t worth_from = 1 << 20;

 private:
  explicit WriteBehind(int fd) : fd_(fd) {}
  void run();
  bool failed_now();
  bool hand_on();
  void wrote(bool done, std::size_t bytes, int error);

  static constexpr std::size_t slots = 2;
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::unique_ptr<char[]>, slots> slot_;
  std::array<std::size_t, slots> length_{};
  std::size_t first_ = 0;  // the slot written next
  std::size_t queued_ = 0;
  std::size_t filling_ = 0, filled_ = 0;  // the slot being filled, and its bytes
  bool stopping_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::thread thread_;
};

}  // namespace flipwise
