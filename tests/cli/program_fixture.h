// The fixtures of the whole-program tests: a scratch folder with small
// inputs, and a private print scheduler.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "bytes.h"
#include "program.h"
#include "scheduler.h"

namespace flipwise::testing {

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("three.txt", "one\n\ftwo\n\fthree\n");
    dir.write("a.txt", "a\n");
    dir.write("b.txt", "b\n");
  }
  Ran flipwise(const std::vector<std::string>& arguments, const std::string& keys = "",
               const std::vector<std::string>& env = {}) {
    return run_flipwise(arguments, keys, dir.path(), env);
  }
  ScratchDir dir;
};

// The three-page file as printed with the default settings: fronts, backs.
inline const std::string three_pages = printed(5, "one") + sheet_end(5) + printed(5, "three") +
                                       sheet_end(5) + printed(3, "two") + sheet_end(3);

// Tests that print through a private CUPS scheduler, shared by the tests
// of a suite; each test adds the queues it prints to. `Base` is the
// fixture the program is run with.
template <typename Base>
class WithScheduler : public Base {
 protected:
  static void SetUpTestSuite() { scheduler_ = new PrivateScheduler; }
  static void TearDownTestSuite() {
    delete scheduler_;
    scheduler_ = nullptr;
  }
  void SetUp() override {
    Base::SetUp();
    if (!scheduler().skip_reason.empty()) GTEST_SKIP() << scheduler().skip_reason;
  }
  static PrivateScheduler& scheduler() { return *scheduler_; }
  // A queue of this test's own, named after it, with `printer`'s ways;
  // the default one when `default_queue`.
  std::string add_queue(Printer printer = {}, bool default_queue = true) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = printer.name.empty() ? std::string(test->name()) : printer.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    printer.name = name.substr(0, 100);
    scheduler().add_queue(printer, default_queue);
    return printer.name;
  }

 private:
  static inline PrivateScheduler* scheduler_ = nullptr;
};

// Whole runs through pipes that print through the private scheduler.
class Printing : public WithScheduler<Program> {
 protected:
  Ran print(const std::vector<std::string>& arguments, const std::string& keys = "",
            std::vector<std::string> env = {}) {
    std::vector<std::string> all = scheduler().env();
    all.insert(all.end(), env.begin(), env.end());
    return flipwise(arguments, keys, all);
  }
};

}  // namespace flipwise::testing
