// The sizes of the pages printed one by one: in memory, then in a file.
#include "job/size_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes.h"

namespace flipwise {
namespace {

struct Shape {
  std::size_t in_memory, window, count;
};

std::uint32_t size_of(std::size_t index) { return static_cast<std::uint32_t>(index * 7919 + 3); }

// A list of `shape`, filled, whose stores count `made`, and fail as `plan` says.
SizeList filled(const Shape& shape, int& made, testing::FaultPlan* plan = nullptr) {
  SizeList sizes(shape.in_memory, shape.window);
  sizes.spill_to([&made, plan]() -> Opened<HoldingStore> {
    ++made;
    return {std::make_unique<testing::MemoryHolding>(plan), {}};
  });
  for (std::size_t i = 0; i < shape.count; ++i) sizes.push_back(size_of(i));
  return sizes;
}

// The orders the job reads them in: forwards, last first, and batch by
// batch (each walked forwards to its end, then back).
std::vector<std::size_t> orders(std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(i);
  for (std::size_t i = count; i-- > 0;) out.push_back(i);
  for (std::size_t first = 0; first < count; first += 5) {
    const std::size_t end = std::min(count, first + 5);
    for (std::size_t i = first; i < end; ++i) out.push_back(i);
    for (std::size_t i = end; i-- > first;) out.push_back(i);
  }
  return out;
}

class SizeLists : public ::testing::TestWithParam<Shape> {};

TEST_P(SizeLists, GiveBackEverySizeInEveryOrder) {
  int made = 0;
  SizeList sizes = filled(GetParam(), made);
  ASSERT_EQ(GetParam().count, sizes.size());
  for (std::size_t index : orders(GetParam().count))
    ASSERT_EQ(size_of(index), sizes[index]) << "size " << index;
  EXPECT_FALSE(sizes.failed()) << sizes.cause();
  // A file only once the newest fill a window past those in memory.
  EXPECT_EQ(GetParam().count >= GetParam().in_memory + GetParam().window ? 1 : 0, made);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SizeLists,
                         ::testing::Values(Shape{5, 4, 5}, Shape{3, 4, 6}, Shape{3, 4, 7},
                                           Shape{3, 4, 50}, Shape{0, 1, 20}, Shape{2, 3, 101},
                                           Shape{1, 16, 1000}));

// As a job in batches uses them: a batch's sizes pushed, then read back
// (the batch's last first, then those before it from the first, summed
// for where the batch begins), then the next batch's pushed, past those
// in memory and a window's worth more, with the default shape.
TEST(SizeList, ReadBetweenPushesGivesBackEverySize) {
  SizeList sizes;
  int made = 0;
  sizes.spill_to([&made]() -> Opened<HoldingStore> {
    ++made;
    return {std::make_unique<testing::MemoryHolding>(), {}};
  });
  const std::size_t total = SizeList::default_in_memory + 8 * SizeList::default_window + 77;
  const std::size_t batch = 20011;
  for (std::size_t first = 0; first < total; first += batch) {
    const std::size_t end = std::min(total, first + batch);
    for (std::size_t i = first; i < end; ++i) sizes.push_back(size_of(i));
    for (std::size_t i = end; i-- > first;) ASSERT_EQ(size_of(i), sizes[i]) << "size " << i;
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(size_of(i), sizes[i]) << "size " << i;
  }
  for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(size_of(i), sizes[i]) << "size " << i;
  EXPECT_FALSE(sizes.failed()) << sizes.cause();
  EXPECT_EQ(1, made);
}

TEST(SizeList, WithNoStoreKeepsThemAllInMemory) {
  SizeList sizes(2, 2);
  for (std::size_t i = 0; i < 100; ++i) sizes.push_back(size_of(i));
  for (std::size_t index : orders(100)) ASSERT_EQ(size_of(index), sizes[index]);
  EXPECT_FALSE(sizes.failed());
}

TEST(SizeList, StoreThatCannotBeMadeIsTheCause) {
  SizeList sizes(2, 2);
  sizes.spill_to([]() -> Opened<HoldingStore> { return {nullptr, "cannot create it in /tmp"}; });
  for (std::size_t i = 0; i < 10; ++i) sizes.push_back(size_of(i));
  EXPECT_TRUE(sizes.failed());
  EXPECT_EQ("cannot create it in /tmp", sizes.cause());
}

// Every write, seek and read of the store failing in turn: a size read is
// the right one, or the list has failed and says why.
TEST(SizeList, EveryFailureOfTheStoreIsTold) {
  bool some_failed = false;
  for (int fail_at = 1; fail_at < 400; ++fail_at) {
    testing::FaultPlan plan{fail_at};
    int made = 0;
    SizeList sizes = filled({3, 4, 60}, made, &plan);
    for (std::size_t index : orders(60)) {
      const std::uint32_t size = sizes[index];
      if (sizes.failed()) break;
      ASSERT_EQ(size_of(index), size) << "failing at " << fail_at << ", size " << index;
    }
    if (!plan.fired()) break;
    ASSERT_TRUE(sizes.failed()) << "failing at " << fail_at;
    EXPECT_NE(std::string::npos, sizes.cause().find("error ")) << sizes.cause();
    some_failed = true;
  }
  EXPECT_TRUE(some_failed);
}

}  // namespace
}  // namespace flipwise
