// Running the real flipwise binary the way a user does.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace flipwise::testing {

struct Ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// One run of the program, with standard input and output on pipes.
struct Invocation {
  std::vector<std::string> arguments;
  std::string keys;        // written to standard input, which is then closed
  std::string early_keys;  // written at once, before any cue
  std::string directory = ".";
  std::vector<std::string> env;  // "NAME=value", or "NAME" alone to remove it
  // Instead of the program, runs this shell script with $FLIPWISE naming it.
  std::string script;
  // The keys wait until standard error shows `cue`; then `on_cue` runs,
  // and `signal_on_cue` (if not 0) is sent to the program 0.1 s later.
  std::string cue;
  std::function<void()> on_cue;
  int signal_on_cue = 0;
  // Leaves the program's end of a pipe non-blocking, as a careless parent
  // might.
  bool nonblocking_stdin = false;
  bool nonblocking_stdout = false;
};

Ran run_flipwise(const Invocation& invocation);

// The common case: arguments, keys, the directory to run in and changes to
// the environment.
Ran run_flipwise(const std::vector<std::string>& arguments, const std::string& keys = "",
                 const std::string& directory = ".", const std::vector<std::string>& env = {});

// A fresh directory under TMPDIR, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes, int mode = 0644) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

std::string binary_path();

// The command that runs a shell line in a mount namespace of its own, so
// that the line can mount a tiny file system (a full disk): `unshare -m`
// for root, `unshare -r -m` for a user. Tried once, with a tmpfs mounted
// there; empty, with `why` set to what the machine answered, where it
// refuses (a chroot, a container, no user namespaces).
std::string mount_namespace(std::string& why);

// The fonts every run of the program sees, a FONTCONFIG_FILE. As on a
// desktop: the system's configuration, with a proportional font first for
// "monospace" and Noto Sans Mono next, ahead of DejaVu Sans Mono, so that
// the program must find a fixed-pitch font past the first candidate. With
// FLIPWISE_TEST_FONTS=minimal, as on a minimal machine: DejaVu alone.
const std::string& test_fonts_config();

}  // namespace flipwise::testing
