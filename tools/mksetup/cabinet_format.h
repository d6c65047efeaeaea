// The cabinet container as the packer writes it, whatever compresses the
// data: one folder, no reserve, no links to other cabinets. Little-endian:
//
//   header   "MSCF", the cabinet's size, where the file table starts,
//            version 1.3, one folder, the number of files          36 bytes
//   folder   where its first data block starts, the number of data
//            blocks, the compression type                            8 bytes
//   files    per file: size, offset in the folder's bytes, folder 0,
//            DOS date and time, attributes, the name and a zero byte
//   data     per block: checksum, compressed and uncompressed size, the
//            compressed bytes. Every block unpacks to 32 KB but the last.
//
// The folder's bytes are the files' bytes one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mksetup/cabinet_writer.h"

namespace kw::pack::cab {

constexpr uint32_t kBlockSize = 32768;
constexpr size_t kDataHeaderSize = 8;
constexpr uint16_t kTypeNone = 0;
constexpr uint16_t kTypeMszip = 1;
constexpr uint16_t kTypeLzx = 3;

// The cabinet checksum: the little-endian 32-bit words XORed into `seed`, a
// tail of one to three bytes taken as a big-endian number.
uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed);

// Why `entries` cannot be one folder (none, an unnamed one, more files or
// bytes than a folder's counts and offsets hold); nullopt when they can.
std::optional<std::string> FolderProblem(std::span<const CabEntry> entries);

// The data blocks of `folderBytes` uncompressed bytes.
uint32_t BlockCount(uint64_t folderBytes);

// The folder's bytes, read where the entries hold them.
class FolderBytes {
 public:
  explicit FolderBytes(std::span<const CabEntry> entries);
  uint64_t size() const { return size_; }
  // The bytes [offset, offset + size): in place when they lie in one entry,
  // otherwise gathered into `scratch`.
  const uint8_t* Range(uint64_t offset, size_t size, std::vector<uint8_t>& scratch) const;

 private:
  std::span<const CabEntry> entries_;
  std::vector<uint64_t> starts_;  // each entry's offset in the folder
  uint64_t size_ = 0;
};

// Data block records one after another, each with its sizes and checksum.
class DataBlocks {
 public:
  DataBlocks() = default;
  // Room for `capacity` bytes of records, taken up front.
  explicit DataBlocks(size_t capacity);
  DataBlocks(DataBlocks&&) noexcept = default;
  DataBlocks& operator=(DataBlocks&&) noexcept = default;

  // Room for a block of at most `maxPacked` compressed bytes: where they go.
  uint8_t* Begin(size_t maxPacked);
  // The block begun last holds `packed` bytes, unpacks to `unpacked`.
  void End(size_t packed, uint32_t unpacked);

  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  uint32_t count() const { return count_; }

 private:
  // Not std::vector: its bytes would be zeroed before they are written.
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0, capacity_ = 0;
  size_t begun_ = 0;
  uint32_t count_ = 0;
};

// The cabinet's size and its bytes before the data blocks (header, folder
// and file table) for `entries` (checked by FolderProblem) and `runs`: the
// cabinet is the head, then the data block records of `runs` in order.
uint64_t CabinetSize(std::span<const CabEntry> entries, std::span<const DataBlocks> runs);
std::vector<uint8_t> CabinetHead(std::span<const CabEntry> entries, uint16_t compressionType,
                                 std::span<const DataBlocks> runs);

}  // namespace kw::pack::cab
