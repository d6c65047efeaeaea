#include <gtest/gtest.h>

#include "memory_file.h"
#include "engine/package.h"

namespace kw {
namespace {

using test::MemoryReadFile;

// A file of `size` bytes of filler with `text` written at `offset`.
std::string FileWith(size_t size, size_t offset, const std::string& text) {
  std::string bytes(size, 'x');
  bytes.replace(offset, text.size(), text);
  return bytes;
}

// The trailer is searched from the end down to offset 400000 and no further.
TEST(PackageTrailer, SearchFloorAndPosition) {
  struct Case {
    const char* what;
    size_t fileSize;
    size_t trailerAt;
    std::string trailer;
    std::optional<int64_t> expectedPosition;
    int32_t expectedSize;
  } cases[] = {
      {"400012 bytes are never searched", 400012, 399999, "ZYX0000000005", std::nullopt, 0},
      {"400013 bytes: probe at 400000", 400013, 400000, "ZYX0000000005", 400000, 5},
      {"trailer as last 13 bytes", 500013, 500000, "ZYX0000253118", 500000, 253118},
      {"4 KB appended after the trailer", 504109, 500000, "ZYX0000000777", 500000, 777},
      {"a size field of 1 is no trailer", 500013, 500000, "ZYX0000000001", std::nullopt, 0},
      {"below the floor is not found", 500013, 399990, "ZYX0000000005", std::nullopt, 0},
      {"the lowest 32-bit size is read without overflow", 500013, 500000, "ZYX-$80000000", 500000, INT32_MIN},
      // After the first probe, windows of 64 KB positions, each read 12 bytes past its lowest position.
      {"lowest position of the first window", 700000, 700000 - 14 - 65535, "ZYX0000000031", 700000 - 14 - 65535, 31},
      {"trailer across two windows", 700000, 700000 - 14 - 65536, "ZYX0000000032", 700000 - 14 - 65536, 32},
      {"200 KB appended after the trailer", 704800, 500000, "ZYX0000000777", 500000, 777},
  };
  for (const Case& c : cases) {
    MemoryReadFile file(FileWith(c.fileSize, c.trailerAt, c.trailer));
    const auto found = FindPackageTrailer(file);
    ASSERT_EQ(found.has_value(), c.expectedPosition.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->position, *c.expectedPosition) << c.what;
      EXPECT_EQ(found->configSize, c.expectedSize) << c.what;
    }
  }
}

TEST(PackageTrailer, FirstProbeFindsATrailerAtTheEnd) {
  MemoryReadFile file(FileWith(600013, 600000, "ZYX0000001000"));
  ASSERT_TRUE(FindPackageTrailer(file));
  EXPECT_EQ(file.seeks, 1);
}

// A file without a trailer (a truncated download) is searched a window per
// read, not a position per read.
TEST(PackageTrailer, SearchOfATruncatedFileReadsWindows) {
  MemoryReadFile file(std::string(4'400'013, 'x'));
  EXPECT_FALSE(FindPackageTrailer(file));
  EXPECT_LE(file.seeks, 1 + 4'000'000 / (64 * 1024) + 1);
}

// "ZYX" followed by text that is not a number is passed over; the search goes on below it.
TEST(PackageTrailer, SkipsZyxNotFollowedByANumber) {
  std::string bytes = FileWith(500100, 500000, "ZYX0000000042");
  bytes.replace(500050, 13, "ZYXnot-a-num!");
  MemoryReadFile file(bytes);
  const auto found = FindPackageTrailer(file);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->position, 500000);
  EXPECT_EQ(found->configSize, 42);
}

// Appended data that itself holds "ZYX" and ten parsable characters wins: it is the highest.
TEST(PackageTrailer, HighestParsableTrailerWins) {
  std::string bytes = FileWith(500100, 500000, "ZYX0000000042");
  bytes.replace(500080, 13, "ZYX0000000099");
  MemoryReadFile file(bytes);
  EXPECT_EQ(FindPackageTrailer(file)->configSize, 99);
}

}  // namespace
}  // namespace kw
