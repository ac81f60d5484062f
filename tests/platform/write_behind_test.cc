#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace flipwise {
namespace {

// What a descriptor of a file with no name holds, from its start.
std::string contents(int fd) {
  std::string bytes;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, at);
    if (got <= 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// Blocks of every size, from none to several slots, each of its own bytes:
// the file gets them all, in order, whether the writer is drained or
// simply ended.
TEST(WriteBehind, WritesEveryBlockInOrder) {
  for (const bool drained : {true, false}) {
    const int fd = ::open("/tmp", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::mt19937 random(drained ? 5 : 6);
    std::string expected;
    {
      std::unique_ptr<WriteBehind> writer = WriteBehind::start(fd);
      ASSERT_TRUE(writer);
      for (int block = 0; block < 300; ++block) {
        const std::size_t size = block % 40 == 39
                                     ? WriteBehind::slot_size * (1 + random() % 3) + random() % 9
                                     : random() % (WriteBehind::slot_size / 2);
        const std::string bytes(size, static_cast<char>('a' + block % 26));
        expected += bytes;
        ASSERT_TRUE(writer->write(bytes)) << "block " << block;
      }
      if (drained) {
        EXPECT_TRUE(writer->drain());
        EXPECT_EQ(expected.size(), writer->written());
      }
    }
    const std::string written = contents(fd);
    ::close(fd);
    EXPECT_EQ(expected.size(), written.size()) << "drained " << drained;
    EXPECT_TRUE(expected == written) << "drained " << drained;
  }
}

// A write that fails is known at the drain, with its cause; nothing
// after it is written, and later blocks are refused.
TEST(WriteBehind, SaysAFailedWriteAndRefusesTheRest) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<WriteBehind> writer = WriteBehind::start(fd);
  ASSERT_TRUE(writer);
  const std::string block(WriteBehind::slot_size - 1, 'x');
  bool refused = false;
  for (int i = 0; i < 10 && !refused; ++i) refused = !writer->write(block);
  EXPECT_FALSE(writer->drain());
  EXPECT_EQ(ENOSPC, writer->error());
  EXPECT_EQ(0u, writer->written());
  EXPECT_FALSE(writer->write("more"));
  writer.reset();
  ::close(fd);
}

}  // namespace
}  // namespace flipwise
