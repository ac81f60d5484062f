// A healthy scheduler under load, as a print room has it: many runs, four
// at once, and not one of them may misread it (the slow tier: ctest -L slow).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"

namespace flipwise {
namespace {

TEST(Stress, AHealthySchedulerIsNeverMisread) {
  testing::PrivateScheduler scheduler;
  if (!scheduler.skip_reason.empty()) GTEST_SKIP() << scheduler.skip_reason;
  scheduler.add_queue({"capq"}, true);
  testing::ScratchDir dir;
  dir.write("a.txt", "one\n\ftwo\n\fthree\n");
  const int runs = 1600, at_once = 4;
  std::atomic<int> next{0};
  std::mutex said;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int w = 0; w < at_once; ++w)
    workers.emplace_back([&] {
      while (next++ < runs) {
        const testing::Ran ran =
            testing::run_flipwise({"-c", "a.txt"}, "k", dir.path(), scheduler.env());
        if (ran.status == 0) continue;
        const std::lock_guard<std::mutex> lock(said);
        failures.push_back(std::to_string(ran.status) + ": " + ran.err);
      }
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs << " runs failed; the first:\n"
                                << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace flipwise
