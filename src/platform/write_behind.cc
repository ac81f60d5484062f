#include "platform/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/unnamed_file.h"

namespace flipwise {

std::unique_ptr<WriteBehind> WriteBehind::start(int fd) {
  std::unique_ptr<WriteBehind> writer(new WriteBehind(fd));
  for (auto& slot : writer->slot_) slot.reset(new char[slot_size]);
  // Signals stay with the main thread, which says what was printed.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    writer->thread_ = std::thread(&WriteBehind::run, writer.get());
  } catch (const std::system_error&) {
    writer.reset();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return writer;
}

WriteBehind::~WriteBehind() {
  hand_on();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteBehind::write(std::string_view bytes) {
  if (filled_ + bytes.size() <= slot_size) {
    if (failed_now()) return false;
    std::memcpy(slot_[filling_].get() + filled_, bytes.data(), bytes.size());
    filled_ += bytes.size();
    return true;
  }
  if (!hand_on()) return false;
  if (bytes.size() <= slot_size) return write(bytes);
  // Too large for a slot: written here, once those before it are.
  if (!drain()) return false;
  std::size_t out = 0;
  const bool done = write_all(fd_, bytes, &out);
  wrote(done, out, errno);
  return done;
}

bool WriteBehind::failed_now() {
  std::lock_guard lock(mutex_);
  return failed_;
}

// Queues the slot being filled, if it holds anything, and waits for a free
// one to fill next.
bool WriteBehind::hand_on() {
  std::unique_lock lock(mutex_);
  if (filled_ > 0) {
    length_[filling_] = filled_;
    ++queued_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return queued_ < slots; });
    // Only this thread adds: the slot stays free while it is filled.
    filling_ = (first_ + queued_) % slots;
    filled_ = 0;
  }
  return !failed_;
}

bool WriteBehind::drain() {
  if (!hand_on()) return false;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0; });
  return !failed_;
}

void WriteBehind::wrote(bool done, std::size_t bytes, int error) {
  std::lock_guard lock(mutex_);
  written_ += bytes;
  if (!done && !failed_) {
    failed_ = true;
    error_ = error;
  }
}

void WriteBehind::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;
    const std::size_t at = first_;
    const bool skip = failed_;
    lock.unlock();
    std::size_t out = 0;
    const bool done = skip || write_all(fd_, {slot_[at].get(), length_[at]}, &out);
    const int error = errno;
    if (!skip) wrote(done, out, error);
    lock.lock();
    first_ = (first_ + 1) % slots;
    --queued_;
    changed_.notify_all();
  }
}

}  // namespace flipwise
