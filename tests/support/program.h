// Running the real flipwise binary the way a user does.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace flipwise::testing {

struct Ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs flipwise with `arguments` in `directory`, `keys` on standard input
// (a pipe), and the environment changed by `env` ("NAME=value", or "NAME"
// alone to remove it).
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

}  // namespace flipwise::testing
