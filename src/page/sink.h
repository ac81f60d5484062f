// Where written bytes go: the destination and the holding file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "page/wide_copy.h"

namespace flipwise {

// A buffered byte sink. Writers append with write(), write_line() and
// spaces(); the bytes reach deliver() in blocks of up to 64 KiB. After the
// first failure the sink drops everything and failure() says why.
//
// A job's output goes through start() (the job goes on: a file named for
// the first time in the run is emptied then), then finish() for each part
// that must reach the printer whole, or abandon() when a part cannot be
// completed.
class Sink {
 public:
  Sink();
  virtual ~Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may have no storage at all
    if (used_ + bytes.size() > capacity) {
      spill(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // Writes a printed line: `spaces` spaces (none for zero or less), `text`
  // and `ending`, in one step when they fit what is left of the buffer.
  // Inline at each call: it is called for every line printed.
  [[gnu::always_inline]] void write_line(int spaces, std::string_view text,
                                         std::string_view ending) {
    const std::size_t margin = spaces > 0 ? static_cast<std::size_t>(spaces) : 0;
    // The usual line: a short margin and a two-byte ending are stored whole
    // (the buffer has room behind it for the margin's store).
    if (margin <= 16 && ending.size() == 2 && used_ + margin + text.size() + 2 <= capacity) {
      char* at = buffer_.get() + used_;
      std::memcpy(at, "                ", 16);
      std::memcpy(at + margin, text.data(), text.size());
      std::memcpy(at + margin + text.size(), ending.data(), 2);
      used_ += margin + text.size() + 2;
      return;
    }
    if (used_ + margin + text.size() + ending.size() > capacity) {
      this->spaces(spaces);
      write(text);
      write(ending);
      return;
    }
    std::memset(buffer_.get() + used_, ' ', margin);
    used_ += margin;
    write(text);
    write(ending);
  }
  // The same for a line of text with its line feed, the wide_slack bytes after which
  // can be read: it ends CR FF when `sheet_ends`, else CR LF.
  void write_text_line(int spaces, std::string_view line, bool sheet_ends) {
    const std::size_t margin = spaces > 0 ? static_cast<std::size_t>(spaces) : 0;
    const std::size_t text = line.size() - 1;
    if (margin > 16 || used_ + margin + text + 2 > capacity) {
      write_line(spaces, line.substr(0, text), sheet_ends ? "\r\f" : "\r\n");
      return;
    }
    char* at = buffer_.get() + used_;
    std::memcpy(at, "                ", 16);
    copy_wide(at + margin, line.data(), text);
    std::memcpy(at + margin + text, sheet_ends ? "\r\f" : "\r\n", 2);
    used_ += margin + text + 2;
  }
  // Writes `count` spaces; nothing for zero or less.
  void spaces(int count) {
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    if (used_ + n > capacity) {
      many_spaces(n);
      return;
    }
    std::memset(buffer_.get() + used_, ' ', n);
    used_ += n;
  }

  // Delivers what is buffered. Returns false once any write has failed.
  bool flush();
  // Makes the output ready for a job that goes on past its questions.
  virtual bool start() { return true; }
  // Names the part of the job written from now on, where the destination
  // shows names (a printer queue), and says whether it is the backs.
  virtual void set_part(std::string title, bool backs) {
    (void)title;
    (void)backs;
  }
  // Hands everything written so far on to where it goes (a printer job is
  // submitted here). Returns false once any write has failed.
  virtual bool finish() { return flush(); }
  // Ends the job's use of the destination once everything is written: a
  // file is closed here, where network file systems report write errors.
  // Returns false once any write has failed.
  virtual bool end() { return finish(); }
  // Gives up the part being written: what is buffered is dropped and a
  // printer job is cancelled, so that none of it is printed. Bytes already
  // delivered to a file or device stay there.
  virtual void abandon() { used_ = 0; }
  // Bytes that have reached their destination for good: for a printer,
  // those of submitted jobs.
  virtual std::size_t delivered() const { return delivered_; }
  // True when a part reaches its destination whole or not at all (a printer
  // job), false when each block is out as soon as it is delivered.
  virtual bool all_or_nothing() const { return false; }
  // The destination as messages name it: "standard output", a file's name.
  virtual std::string name() const { return "the output"; }

  // Bytes written so far, buffered ones included: where the next one goes.
  std::uint64_t position() const { return delivered_ + used_; }

  bool failed() const { return !failure_.empty(); }
  // A one-line description of the first failure, without a line end.
  const std::string& failure() const { return failure_; }

  static constexpr std::size_t capacity = 64 * 1024;

 protected:
  // Takes a block of bytes; returns false and calls fail() when it cannot.
  virtual bool deliver(std::string_view bytes) = 0;
  void fail(std::string why);
  // Counts the bytes of a failed delivery that reached the destination all
  // the same.
  void delivered_in_part(std::size_t bytes) { delivered_ += bytes; }

 private:
  void spill(std::string_view bytes);
  void many_spaces(std::size_t count);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::size_t delivered_ = 0;
  std::string failure_;
};

}  // namespace flipwise
