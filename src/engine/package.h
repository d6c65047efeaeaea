// The setup file: the engine followed by payload cabinets, the configuration
// cabinet and a 13-byte trailer "ZYX" + ten decimal digits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw {

inline constexpr int64_t kTrailerSearchFloor = 400000;  // no trailer below this offset
inline constexpr int64_t kTrailerLength = 13;
inline constexpr int64_t kTrailerWindow = 64 * 1024;  // positions tested per read below the last
inline constexpr size_t kSliceBlock = 2048;
inline constexpr size_t kSliceChunk = 32 * kSliceBlock;  // one read and one write of a payload slice

// A [Files] record whose upper-cased text holds this target and whose size is
// 0 has no cabinet: the uninstaller comes from the configuration cabinet.
inline constexpr const char* kUninstallerRecordTarget = "<INSTALLDIR>\\UNINSTALL.EXE";

struct PackageTrailer {
  int64_t position = 0;    // offset of "ZYX"
  int32_t configSize = 0;  // size of the configuration cabinet right before it
};

// Searches from the end of the file down to the floor for "ZYX" followed by
// ten characters that parse as an integer. A size of 1 counts as not found.
std::optional<PackageTrailer> FindPackageTrailer(IReadFile& file);

// Copies the configuration cabinet (`size` bytes from the source's current
// position) into `target`: whole blocks while the copy has not passed `size`,
// then the target is cut to exactly `size` bytes.
bool SliceCopyConfig(IReadFile& source, int64_t size, IFileSystem& fs, const std::string& target);

// Copies exactly `size` bytes of a payload cabinet from the source's current
// position into `target`. `afterBlock` runs after every block of 2048 bytes
// (and after the last, shorter or empty one) with the bytes copied so far; it
// may end the process. Returns false on a create, read or
// write failure.
bool SliceCopyPayload(IReadFile& source, int64_t size, IFileSystem& fs, const std::string& target,
                      const std::function<void(int64_t copied)>& afterBlock);

// Reads exactly `size` bytes of a payload cabinet from the source's current
// position, with the same blocks and calls of `afterBlock` as
// SliceCopyPayload, writing nothing. Returns false on a read failure.
bool ReadPayloadSlice(IReadFile& source, int64_t size, const std::function<void(int64_t copied)>& afterBlock);

// An open file read through a window of kSliceChunk bytes: a read inside
// the window costs no system call, and a seek only moves the position. The
// file stage reads each payload cabinet twice (block by block for the
// progress bar, then the extraction, header and all), and the cabinets
// follow one another, so most of its reads are answered from the window.
// Reads of a chunk or more go to the file directly.
class ReadAheadFile final : public IReadFile {
 public:
  explicit ReadAheadFile(std::unique_ptr<IReadFile> file) : file_(std::move(file)) {}
  std::optional<int64_t> Size() override { return file_->Size(); }
  bool Seek(int64_t offset) override;
  std::optional<size_t> Read(void* buffer, size_t count) override;

 private:
  std::unique_ptr<IReadFile> file_;
  std::vector<char> window_;
  int64_t windowStart_ = 0;  // file offset of window_[0]
  int64_t position_ = 0;
};

}  // namespace kw
