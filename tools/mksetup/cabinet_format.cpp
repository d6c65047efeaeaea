/*
 * Builds the pieces of a single-folder cabinet file. FolderProblem checks that the entries fit the
 * format's counters. FolderBytes presents all entries' data as one continuous stream so it can be
 * cut into blocks. DataBlocks collects data blocks, each with an eight-byte header filled in after
 * its bytes are known. CabinetHead writes the header, the one folder record and the file records
 * that come before those blocks. HeadSize is shared by CabinetSize and CabinetHead, so the total
 * size and the data offset match the bytes the head really has.
 */
#include "mksetup/cabinet_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kw::pack::cab {

namespace {

// Fixed record sizes: the cabinet header, the folder record, and a file record before its name.
constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFolderSize = 8;
constexpr uint32_t kFileFixedSize = 16;
// Set in a file record's attributes when its name contains a byte of 0x80 or above.
constexpr uint16_t kNameIsUtf8 = 0x80;

// The Put helpers append little-endian values. The Set helpers overwrite values in place, which
// block headers need because they are filled after the data.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Set16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Set32(uint8_t* at, uint32_t v) {
  Set16(at, v & 0xFFFF);
  Set16(at + 2, v >> 16);
}

// Checksum reads the words in the machine's order.
static_assert(std::endian::native == std::endian::little);

}  // namespace

// XORs 4-byte words read in native order, which the static_assert requires to be little-endian.
// The 1 to 3 leftover bytes are packed first-byte-highest into one value, so trailing bytes 01 02
// give 0x0102. The seed lets one checksum continue another, as End does.
uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed) {
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    std::memcpy(&word, data + i, 4);
    sum ^= word;
  }
  uint32_t tail = 0;
  for (; i < size; ++i) tail = (tail << 8) | data[i];
  return sum ^ tail;
}

// Returns an error text, or nullopt when the entries fit. The total data may span at most 65535
// blocks of kBlockSize.
std::optional<std::string> FolderProblem(std::span<const CabEntry> entries) {
  if (entries.empty()) return "a cabinet needs at least one file";
  uint64_t total = 0;
  for (const CabEntry& entry : entries) {
    if (entry.storedName.empty()) return "a cabinet entry has no name";
    total += entry.data.size();
  }
  // The file count and the data block count are 16-bit, file offsets 32-bit.
  if (entries.size() > std::numeric_limits<uint16_t>::max() ||
      total > uint64_t{std::numeric_limits<uint16_t>::max()} * kBlockSize) {
    return "the files are too large for one cabinet folder";
  }
  return std::nullopt;
}

// Rounds up, so 0 bytes give 0 blocks and 1 byte gives 1 block.
uint32_t BlockCount(uint64_t folderBytes) { return static_cast<uint32_t>((folderBytes + kBlockSize - 1) / kBlockSize); }

// starts_ holds each entry's offset within the stream. It never decreases, which is what the
// upper_bound search in Range relies on.
FolderBytes::FolderBytes(std::span<const CabEntry> entries) : entries_(entries) {
  starts_.reserve(entries.size());
  for (const CabEntry& entry : entries) {
    starts_.push_back(size_);
    size_ += entry.data.size();
  }
}

// When the range lies within one entry, the result points straight into that entry's data.
// Otherwise the bytes are copied across entries into scratch. A zero size returns scratch.data(),
// which may be null.
const uint8_t* FolderBytes::Range(uint64_t offset, size_t size, std::vector<uint8_t>& scratch) const {
  if (size == 0) return scratch.data();
  // The last entry that starts at or before `offset` holds that byte: the
  // next one starts after it (empty entries share their start).
  size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  // Example: entry sizes 3, 0 and 5 give starts 0, 3, 3. Offset 3 then resolves to index 2, the
  // five-byte entry, not the empty one, with inEntry 0.
  const uint64_t inEntry = offset - starts_[i];
  if (inEntry + size <= entries_[i].data.size()) return entries_[i].data.data() + inEntry;
  scratch.resize(size);
  size_t done = 0;
  for (uint64_t at = inEntry; done < size; ++i, at = 0) {
    const FileBytes& data = entries_[i].data;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(data.size() - at, size - done));
    // An empty entry inside the range may hold no memory at all.
    if (take > 0) std::memcpy(scratch.data() + done, data.data() + at, take);
    done += take;
  }
  return scratch.data();
}

DataBlocks::DataBlocks(size_t capacity) : data_(new uint8_t[capacity]), capacity_(capacity) {}

// Reserves room for a header plus maxPacked bytes and returns where the packed bytes go. Capacity
// at least doubles when it grows, which invalidates earlier pointers. End must follow before the
// next Begin.
uint8_t* DataBlocks::Begin(size_t maxPacked) {
  begun_ = size_;
  const size_t needed = size_ + kDataHeaderSize + maxPacked;
  if (needed > capacity_) {
    const size_t capacity = std::max(needed, capacity_ * 2);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + begun_ + kDataHeaderSize;
}

void DataBlocks::End(size_t packed, uint32_t unpacked) {
  uint8_t* block = data_.get() + begun_;
  Set16(block + 4, static_cast<uint32_t>(packed));
  // Both sizes are stored as 16-bit fields, so packed must not exceed maxPacked from Begin.
  Set16(block + 6, unpacked);
  // The checksum covers the compressed bytes, then the two sizes.
  Set32(block, Checksum(block + 4, 4, Checksum(block + kDataHeaderSize, packed, 0)));
  // Advancing by the real packed size lets the next block reuse any reserved space left unused.
  size_ = begun_ + kDataHeaderSize + packed;
  ++count_;
}

namespace {

// Example: one file named "a.txt" gives 36 + 8 + 16 + 5 + 1 = 66 bytes.
uint32_t HeadSize(std::span<const CabEntry> entries) {
  uint32_t size = kHeaderSize + kFolderSize;
  for (const CabEntry& entry : entries) size += kFileFixedSize + static_cast<uint32_t>(entry.storedName.size()) + 1;
  return size;
}

}  // namespace

uint64_t CabinetSize(std::span<const CabEntry> entries, std::span<const DataBlocks> runs) {
  uint64_t total = HeadSize(entries);
  for (const DataBlocks& run : runs) total += run.bytes().size();
  return total;
}

std::vector<uint8_t> CabinetHead(std::span<const CabEntry> entries, uint16_t compressionType,
                                 std::span<const DataBlocks> runs) {
  const uint32_t dataStart = HeadSize(entries);
  uint32_t blocks = 0;
  for (const DataBlocks& run : runs) blocks += run.count();

  std::vector<uint8_t> out;
  out.reserve(dataStart);
  Put32(out, 0x4643534D);  // "MSCF"
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(CabinetSize(entries, runs)));
  Put32(out, 0);
  // File records start right after the header and the single folder record.
  Put32(out, kHeaderSize + kFolderSize);  // the first file entry
  Put32(out, 0);
  out.push_back(3);  // format version 1.3
  out.push_back(1);
  Put16(out, 1);  // folders
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, 0);  // flags: no reserve, no previous or next cabinet
  Put16(out, 0);  // set id
  Put16(out, 0);  // number in the set

  // The folder record holds the first data block's offset, the block count over all runs, and the
  // compression type.
  Put32(out, dataStart);
  Put16(out, blocks);
  Put16(out, compressionType);

  // Each file's offset in the uncompressed folder stream, in the same order that FolderBytes uses.
  uint32_t offset = 0;
  for (const CabEntry& entry : entries) {
    Put32(out, static_cast<uint32_t>(entry.data.size()));
    Put32(out, offset);
    Put16(out, 0);  // folder 0
    Put16(out, entry.dosDate);
    Put16(out, entry.dosTime);
    bool ascii = true;
    for (char c : entry.storedName) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    Put16(out, entry.attributes | (ascii ? 0 : kNameIsUtf8));
    out.insert(out.end(), entry.storedName.begin(), entry.storedName.end());
    out.push_back(0);
    offset += static_cast<uint32_t>(entry.data.size());
  }
  return out;
}

}  // namespace kw::pack::cab
