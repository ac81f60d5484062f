// The destinations: the print spooler, standard output, files and devices.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "page/sink.h"
#include "platform/text_input.h"

namespace flipwise {

// Writes to a file descriptor, whole blocks at a time.
class FdSink : public Sink {
 public:
  // `name` goes into failure messages ("standard output", "out.txt").
  FdSink(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~FdSink() override;

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  int fd_;
  std::string name_;
  bool owned_;
};

// Pipes the bytes into `lp -s -o raw`, which passes them to the default
// printer unchanged. The spool job starts with the first byte and is
// submitted by finish(); bytes written after that make a new job.
class SpoolerSink : public Sink {
 public:
  SpoolerSink() = default;
  ~SpoolerSink() override;
  bool finish() override;

 protected:
  bool deliver(std::string_view bytes) override;

 private:
  bool start();
  bool wait_for_spooler();

  int pipe_ = -1;
  pid_t child_ = -1;
};

// An opened destination.
struct Output {
  std::unique_ptr<Sink> sink;
  bool is_device = false;  // a printer, terminal or device: the flip is awaited
};

// Named outputs already emptied in this run; later jobs append to them.
using EmptiedOutputs = std::set<std::pair<dev_t, ino_t>>;

// Opens a -sf name. The DOS device names (any case) stand for devices here:
// prn the print spooler, lpt1..lpt3 /dev/lp0../dev/lp2, com1..com4
// /dev/ttyS0../dev/ttyS3, con /dev/tty. A regular file is emptied the first
// time the run names it and appended to afterwards. Refuses a name that is
// the input file itself. On failure `sink` is null and `why` says why.
Output open_named_output(const std::string& name, const FileIdentity& input, EmptiedOutputs& emptied,
                         std::string& why, bool& same_as_input);

}  // namespace flipwise
