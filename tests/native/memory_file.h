// An IReadFile over bytes in memory, counting the seeks it is asked for.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace kw::test {

class MemoryReadFile : public IReadFile {
 public:
  explicit MemoryReadFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<int64_t> Size() override { return static_cast<int64_t>(bytes_.size()); }
  // Every call counts in seeks, a refused negative offset too; an offset past the end is accepted
  // and only makes later reads return 0.
  bool Seek(int64_t offset) override {
    ++seeks;
    if (offset < 0) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  std::optional<size_t> Read(void* buffer, size_t count) override {
    if (pos_ >= bytes_.size()) return 0;
    // Copies at most what is left: with 10 bytes, pos_ 8 and count 5, n is 2 and pos_ ends at 10,
    // so the next read returns 0.
    const size_t n = std::min(count, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  int seeks = 0;

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace kw::test
