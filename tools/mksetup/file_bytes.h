// A file's bytes for the packer, read only: held in memory, or the file
// itself mapped into memory, which the packer uses for the product's files
// (no zeroed buffer to read them into, no copy). Copies share the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kw::pack {

class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(std::vector<uint8_t> bytes);  // NOLINT: bytes in memory stand for a file
  FileBytes(std::initializer_list<uint8_t> bytes) : FileBytes(std::vector<uint8_t>(bytes)) {}
  template <typename It>
  void assign(It first, It last) {
    *this = FileBytes(std::vector<uint8_t>(first, last));
  }

  // The regular file at `path`, mapped; nullopt when it cannot be opened or
  // mapped. The file must not shrink while its bytes are in use.
  static std::optional<FileBytes> Map(const std::filesystem::path& path);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  operator std::span<const uint8_t>() const { return {data_, size_}; }

  friend bool operator==(const FileBytes& a, const FileBytes& b) { return Same(a, b.data_, b.size_); }
  friend bool operator==(const FileBytes& a, const std::vector<uint8_t>& b) { return Same(a, b.data(), b.size()); }

 private:
  static bool Same(const FileBytes& a, const uint8_t* data, size_t size);

  std::shared_ptr<const void> holder_;  // the vector or the mapping
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kw::pack
