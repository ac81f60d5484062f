#include "platform/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/terminal.h"

namespace flipwise {
namespace {

std::string cause(const std::string& name) { return name + ": " + std::strerror(errno); }

// A regular file named by -sf: emptied when the first job of the run that
// names it goes on, appended to by later ones.
class FileSink : public FdSink {
 public:
  // `made`: the job's open made the file; it goes again if the job writes
  // nothing into it (declined, failed first, or with nothing to print).
  FileSink(int fd, std::string name, EmptiedOutputs& emptied, std::pair<dev_t, ino_t> identity,
           bool made)
      : FdSink(fd, std::move(name), true), emptied_(emptied), identity_(identity), made_(made) {}
  ~FileSink() override {
    if (made_ && delivered() == 0 && !emptied_.contains(identity_)) ::unlink(name().c_str());
  }

  bool start() override {
    if (emptied_.contains(identity_))
      return ::lseek(fd(), 0, SEEK_END) >= 0 || failed_to("append to");
    // An empty file is left alone: on ext4, emptying even an empty file
    // makes its close start writing out all that was written to it.
    struct stat now;
    if (::fstat(fd(), &now) != 0) return failed_to("empty");
    if (now.st_size != 0 && ::ftruncate(fd(), 0) != 0) return failed_to("empty");
    emptied_.insert(identity_);
    return true;
  }

 private:
  bool failed_to(const char* what) {
    fail(std::string("cannot ") + what + " the output file " + name() + ": " +
         std::strerror(errno));
    return false;
  }
  EmptiedOutputs& emptied_;
  std::pair<dev_t, ino_t> identity_;
  bool made_;
};

// A terminal device (a serial printer, con): its output processing is off
// while each block is written, so that LF does not arrive as CR LF.
class TerminalSink : public FdSink {
 public:
  using FdSink::FdSink;

 protected:
  bool writes_behind() const override { return false; }
  bool deliver(std::string_view bytes) override {
    const bool raw = stop_output_processing(fd());
    const bool done = FdSink::deliver(bytes);
    if (raw) restore_output_processing();
    return done;
  }
};

// The path a DOS device name stands for; "prn" gives "" (the spooler); any
// other name gives itself.
std::string device_path(const std::string& name, bool& is_device_name) {
  static const std::pair<const char*, const char*> devices[] = {
      {"com1", "/dev/ttyS0"}, {"com2", "/dev/ttyS1"}, {"com3", "/dev/ttyS2"},
      {"com4", "/dev/ttyS3"}, {"con", "/dev/tty"},    {"lpt1", "/dev/lp0"},
      {"lpt2", "/dev/lp1"},   {"lpt3", "/dev/lp2"},   {"prn", ""}};
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [dos, path] : devices) {
    if (folded == dos) {
      is_device_name = true;
      return path;
    }
  }
  is_device_name = false;
  return name;
}

bool same_file(const struct stat& info, const FileIdentity& input) {
  return info.st_dev == input.device && info.st_ino == input.inode;
}

Opened<Output> refused(std::string why) { return {nullptr, std::move(why)}; }

Opened<Output> opened(std::unique_ptr<Sink> sink, bool wait_for_flip) {
  auto output = std::make_unique<Output>();
  output->sink = sink.get();
  output->owned = std::move(sink);
  output->wait_for_flip = wait_for_flip;
  return {std::move(output), {}};
}

// The queue the job driver looked up, on the run's scheduler.
Opened<Output> open_printer(const std::string& queue, OutputForm form, RunOutputs& run) {
  if (!run.scheduler || queue.empty()) return refused("no printer queue was looked up");
  const char* format = form == OutputForm::pdf ? "application/pdf" : "application/vnd.cups-raw";
  auto sink = std::make_unique<SpoolerSink>(*run.scheduler, queue, format, run.printed);
  SpoolerSink* printer = sink.get();
  Opened<Output> output = opened(std::move(sink), true);
  output.value->printer = printer;
  output.value->spooler = printer;
  return output;
}

Opened<Output> open_named_output(const std::string& name, const FileIdentity& input,
                                 EmptiedOutputs& emptied) {
  bool is_device_name = false;
  const std::string path = device_path(name, is_device_name);
  const std::string shown = is_device_name ? name + " is " + path : name;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && same_file(info, input))
    return refused(shown + " is the input file: not printed");
  // Nothing is emptied here: the job may still stop before printing.
  bool made = false;
  int fd = -1;
  if (!is_device_name) {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
    made = fd >= 0;
  }
  if (fd < 0 && (is_device_name || errno == EEXIST))
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return refused(cause(shown));
  if (::fstat(fd, &info) != 0) {
    Opened<Output> failed = refused(cause(shown));
    ::close(fd);
    return failed;
  }
  if (S_ISREG(info.st_mode)) {
    const std::pair identity{info.st_dev, info.st_ino};
    Opened<Output> file =
        opened(std::make_unique<FileSink>(fd, name, emptied, identity, made), false);
    file.value->earlier_job_wrote = emptied.contains(identity);
    return file;
  }
  const bool wait_for_flip = is_device_name || S_ISCHR(info.st_mode);
  if (::isatty(fd)) return opened(std::make_unique<TerminalSink>(fd, name, true), wait_for_flip);
  return opened(std::make_unique<FdSink>(fd, name, true), wait_for_flip);
}

}  // namespace

FdSink::~FdSink() {
  behind_.reset();
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool FdSink::finish() {
  const bool flushed = Sink::finish();
  if (behind_ && !behind_->drain()) return failed_with(behind_->error());
  return flushed;
}

bool FdSink::end() {
  if (!finish()) return false;
  behind_.reset();
  tried_behind_ = false;  // standard output goes on to the run's next job
  if (!owned_ || fd_ < 0) return true;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed == 0) return true;
  return failed_with(errno);
}

std::size_t FdSink::delivered() const {
  if (!behind_) return Sink::delivered();
  behind_->drain();
  return delivered_before_ + behind_->written();
}

bool FdSink::failed_with(int error) {
  fail("error writing " + name_ + ": " + std::strerror(error));
  return false;
}

bool FdSink::deliver(std::string_view bytes) {
  // Tried once: where no thread can be started, the blocks go as before.
  if (!tried_behind_ && Sink::delivered() >= WriteBehind::worth_from && writes_behind()) {
    tried_behind_ = true;
    behind_ = WriteBehind::start(fd_);
    delivered_before_ = Sink::delivered();
  }
  if (behind_) return behind_->write(bytes) || failed_with(behind_->error());
  std::size_t written = 0;
  if (write_all(fd_, bytes, &written)) return true;
  delivered_in_part(written);  // a file limit, say, lets the start of a block out
  return failed_with(errno);
}

bool StagedSink::deliver(std::string_view bytes) {
  if (!staged_) {
    Opened<UnnamedFile> file = UnnamedFile::create("the document's file");
    if (!file) {
      fail(file.cause);
      return false;
    }
    staged_ = std::move(file.value);
  }
  if (write_all(staged_->fd(), bytes)) return true;
  fail(std::string("error writing the document's file: ") + std::strerror(errno));
  return false;
}

bool StagedSink::end() {
  if (!flush()) return false;
  if (staged_ && !output_.start()) {
    fail(output_.failure());
    return false;
  }
  char block[64 * 1024];
  bool read = !staged_ || ::lseek(staged_->fd(), 0, SEEK_SET) == 0;
  for (ssize_t got = 0; read && staged_;) {
    got = ::read(staged_->fd(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    read = got >= 0;
    if (got <= 0) break;
    output_.write(std::string_view(block, static_cast<std::size_t>(got)));
  }
  if (!read) {
    fail(std::string("error reading the document's file: ") + std::strerror(errno));
    output_.abandon();
    return false;
  }
  staged_.reset();
  if (output_.end()) return true;
  fail(output_.failure());
  return false;
}

void StagedSink::abandon() {
  Sink::abandon();
  staged_.reset();
}

bool output_is_printer(const Settings& settings) {
  if (settings.output_name.empty()) return settings.destination == Destination::printer;
  bool is_device_name = false;
  return device_path(settings.output_name, is_device_name).empty() && is_device_name;
}

Opened<Output> open_output(const Settings& settings, const FileIdentity& input, RunOutputs& run,
                           const std::string& queue) {
  if (output_is_printer(settings)) return open_printer(queue, settings.form, run);
  if (!settings.output_name.empty())
    return open_named_output(settings.output_name, input, run.emptied);
  if (run.standard_output_closed) return refused("standard output is closed: not printed");
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) && same_file(info, input))
    return refused("standard output is the input file: not printed");
  auto output = std::make_unique<Output>();
  output->sink = &run.standard_output;
  return {std::move(output), {}};
}

bool output_waits_for_flip(const Settings& settings) {
  if (settings.output_name.empty()) return true;
  bool is_device_name = false;
  const std::string path = device_path(settings.output_name, is_device_name);
  struct stat info {};
  return is_device_name || (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode));
}

}  // namespace flipwise
