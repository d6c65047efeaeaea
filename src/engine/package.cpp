#include "engine/package.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ini_document.h"

namespace kw {

std::optional<PackageTrailer> FindPackageTrailer(IReadFile& file) {
  const std::optional<int64_t> fileSize = file.Size();
  if (!fileSize) return std::nullopt;
  // Positions are tested from the end down, as many per read as a window
  // holds: the first read is the trailer's own place (where it always is in
  // an unsigned file), later ones a window each, read with the trailer's
  // length past its lowest position so that a trailer across two windows is
  // seen whole.
  std::vector<char> window(kTrailerWindow + kTrailerLength - 1);
  int64_t positions = 1;
  for (int64_t high = *fileSize - kTrailerLength; high >= kTrailerSearchFloor; positions = kTrailerWindow) {
    const int64_t low = std::max(kTrailerSearchFloor, high - positions + 1);
    if (!file.Seek(low)) return std::nullopt;
    const std::optional<size_t> got = file.Read(window.data(), static_cast<size_t>(high - low) + kTrailerLength);
    const size_t read = got.value_or(0);
    for (int64_t p = high; p >= low; --p) {
      const size_t at = static_cast<size_t>(p - low);
      if (at + kTrailerLength > read || std::memcmp(window.data() + at, "ZYX", 3) != 0) continue;
      const std::optional<int32_t> size = ParseInteger(std::string(window.data() + at + 3, kTrailerLength - 3));
      if (!size) continue;
      if (*size == 1) return std::nullopt;  // the start-up error code 1 means "no trailer"
      return PackageTrailer{p, *size};
    }
    high = low - 1;
  }
  return std::nullopt;
}

bool SliceCopyConfig(IReadFile& source, int64_t size, IFileSystem& fs, const std::string& target) {
  auto out = fs.CreateForWrite(target);
  if (!out) return false;
  std::vector<char> buffer(kSliceBlock);
  int64_t copied = 0;
  size_t n;
  do {
    const std::optional<size_t> got = source.Read(buffer.data(), buffer.size());
    if (!got) return false;
    n = *got;
    if (n > 0 && !out->Write(buffer.data(), n)) return false;
    copied += static_cast<int64_t>(n);
  } while (copied <= size && n == kSliceBlock);
  if (!out->Truncate(size)) return false;
  return out->Close();
}

namespace {

// The blocks of a payload slice: read a chunk at a time, handed on to `sink`
// (when given), with `afterBlock` once per 2048-byte block as if every block
// were read on its own.
bool WalkPayloadSlice(IReadFile& source, int64_t size, const std::function<bool(const char*, size_t)>& sink,
                      const std::function<void(int64_t copied)>& afterBlock) {
  std::vector<char> buffer(kSliceChunk);
  int64_t copied = 0;
  size_t n;
  do {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kSliceChunk, std::max<int64_t>(0, size - copied)));
    const std::optional<size_t> got = want == 0 ? std::optional<size_t>(0) : source.Read(buffer.data(), want);
    if (!got) return false;
    if (*got > 0 && sink && !sink(buffer.data(), *got)) return false;
    size_t handed = 0;
    do {
      n = std::min(kSliceBlock, *got - handed);
      handed += n;
      copied += static_cast<int64_t>(n);
      if (afterBlock) afterBlock(copied);
    } while (n == kSliceBlock && handed < *got);
  } while (n == kSliceBlock);
  return true;
}

}  // namespace

bool SliceCopyPayload(IReadFile& source, int64_t size, IFileSystem& fs, const std::string& target,
                      const std::function<void(int64_t copied)>& afterBlock) {
  auto out = fs.CreateForWrite(target);
  if (!out) return false;
  const auto write = [&](const char* data, size_t count) { return out->Write(data, count); };
  return WalkPayloadSlice(source, size, write, afterBlock) && out->Close();
}

bool ReadPayloadSlice(IReadFile& source, int64_t size, const std::function<void(int64_t copied)>& afterBlock) {
  return WalkPayloadSlice(source, size, nullptr, afterBlock);
}

bool ReadAheadFile::Seek(int64_t offset) {
  if (offset < 0) return false;
  position_ = offset;
  return true;
}

std::optional<size_t> ReadAheadFile::Read(void* buffer, size_t count) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const int64_t windowEnd = windowStart_ + static_cast<int64_t>(window_.size());
    if (position_ >= windowStart_ && position_ < windowEnd) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(count - done, windowEnd - position_));
      std::memcpy(out + done, window_.data() + (position_ - windowStart_), n);
      done += n;
      position_ += static_cast<int64_t>(n);
      continue;
    }
    const bool direct = count - done >= kSliceChunk;
    if (!file_->Seek(position_)) return std::nullopt;
    if (!direct) window_.resize(kSliceChunk);
    const std::optional<size_t> got =
        direct ? file_->Read(out + done, count - done) : file_->Read(window_.data(), window_.size());
    if (!got) {
      window_.clear();
      return std::nullopt;
    }
    if (direct) {
      done += *got;
      position_ += static_cast<int64_t>(*got);
    } else {
      window_.resize(*got);
      windowStart_ = position_;
    }
    if (*got == 0) break;  // the end of the file
  }
  return done;
}

}  // namespace kw
