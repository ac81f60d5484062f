// What a job keeps among the temporary files, and whether it fits.
#include "job/temporary_room.h"

#include <gtest/gtest.h>

#include <string>

namespace flipwise {
namespace {

TEST(BytesKept, AreTheBacksHeldAndThePrintersPartWithItsCopies) {
  FileStatistics stats;
  stats.lines = 1000;
  stats.bytes = 50'000;  // 50 bytes a line, with the line feed
  Settings s;            // margins of 5 and 3: 56 bytes a line as printed
  EXPECT_EQ(28'000u, bytes_kept(s, stats, false));  // the backs, held
  EXPECT_EQ(56'000u, bytes_kept(s, stats, true));   // and a side's part
  s.copies = 10;
  EXPECT_EQ(28'000u + 280'000u, bytes_kept(s, stats, true));
  s.print_backs = false;  // the fronts alone: nothing held, every page in the part
  EXPECT_EQ(560'000u, bytes_kept(s, stats, true));
}

TEST(RoomWords, SayTheUseAboveAHundredMegabytesAndRefuseWhatDoesNotFit) {
  bool fits = false;
  EXPECT_EQ("", room_words(99'000'000, TemporaryRoom{"/tmp", 10'000'000'000}, fits));
  EXPECT_TRUE(fits);
  EXPECT_EQ("***** this job keeps about 340 MB in /tmp while it prints\n",
            room_words(340'000'000, TemporaryRoom{"/tmp", 10'000'000'000}, fits));
  EXPECT_TRUE(fits);
  EXPECT_EQ(
      "***** /scratch has 12.3 MB free, and this job keeps about 34.1 GB there while it prints: "
      "fewer copies (-n), or TMPDIR a folder with more room\n",
      room_words(34'100'000'000, TemporaryRoom{"/scratch", 12'300'000}, fits));
  EXPECT_FALSE(fits);
  EXPECT_EQ("", room_words(34'100'000'000, std::nullopt, fits));  // not known: not refused
  EXPECT_TRUE(fits);
}

TEST(ReadableBytes, ShowThreeFigures) {
  EXPECT_EQ("0 KB", readable_bytes(0));
  EXPECT_EQ("512 KB", readable_bytes(512'000));
  EXPECT_EQ("12.3 MB", readable_bytes(12'345'678));
  EXPECT_EQ("340 MB", readable_bytes(340'000'000));
  EXPECT_EQ("34.1 GB", readable_bytes(34'100'000'000));
}

}  // namespace
}  // namespace flipwise
