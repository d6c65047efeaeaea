// The integrity block: checksums of every cabinet of a setup file, written by
// the packer and checked by the engine before it changes anything.
//
// It lies right before the configuration cabinet, in the gap the engine never
// read (payload cabinets are found from EngineSize, the configuration cabinet
// from the trailer), so a setup file without it reads as before, the trailer
// keeps its place and meaning, and a code signature appended after the
// trailer leaves it where it was. Integers are little-endian:
//
//   filler     zero bytes (the packer's padding up to the trailer's floor)
//   entries    per payload cabinet in [Files] order, then the configuration
//              cabinet: u64 size, u64 checksum                   16 bytes each
//   footer     "KWSUMS01", u32 payload cabinets, u32 block size
//              (filler + entries + footer), u64 checksum of every byte of
//              the block before this field                      24 bytes
//
// Checksums are XXH3 64-bit with seed 0: they catch damage (a truncated
// download, flipped bytes), not a forger, who rewrites them at will; the
// code signature is the protection against that. The script of a file that
// carries the block says so ([Setup] Checksums=1), so that a block whose
// footer was damaged is not mistaken for a file without one.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kw {

inline constexpr char kIntegrityMagic[8] = {'K', 'W', 'S', 'U', 'M', 'S', '0', '1'};
inline constexpr int64_t kIntegrityFooterSize = 24;
inline constexpr int64_t kIntegrityEntrySize = 16;
// More payload cabinets than this cannot come from a packer: a damaged
// count is refused before anything is read for it.
inline constexpr uint32_t kIntegrityMaxCabinets = 1u << 20;
// The filler is the padding up to the trailer's floor, never more.
inline constexpr int64_t kIntegrityMaxFiller = 400000;

struct CabinetSum {
  uint64_t size = 0;
  uint64_t checksum = 0;
  friend bool operator==(const CabinetSum&, const CabinetSum&) = default;
};

struct IntegrityBlock {
  std::vector<CabinetSum> payload;  // in [Files] order
  CabinetSum config;
};

// A running checksum over bytes handed to it in any pieces.
class Checksum {
 public:
  Checksum() : state_(XXH3_createState()) { XXH3_64bits_reset(state_); }
  ~Checksum() { XXH3_freeState(state_); }
  Checksum(const Checksum&) = delete;
  Checksum& operator=(const Checksum&) = delete;
  void Add(const void* data, size_t size) { XXH3_64bits_update(state_, data, size); }
  void Reset() { XXH3_64bits_reset(state_); }  // back to no bytes
  uint64_t Value() const { return XXH3_64bits_digest(state_); }

 private:
  XXH3_state_t* state_;
};

inline uint64_t ChecksumOf(const void* data, size_t size) { return XXH3_64bits(data, size); }

namespace integrity_detail {
inline void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline uint64_t Get(const char* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(at[i]);
  return value;
}
}  // namespace integrity_detail

// The block's bytes, with `filler` zero bytes first.
inline std::string EncodeIntegrityBlock(const IntegrityBlock& block, size_t filler = 0) {
  using integrity_detail::Put;
  std::string out(filler, '\0');
  for (const CabinetSum& sum : block.payload) Put(out, sum.size, 8), Put(out, sum.checksum, 8);
  Put(out, block.config.size, 8), Put(out, block.config.checksum, 8);
  out.append(kIntegrityMagic, sizeof kIntegrityMagic);
  Put(out, block.payload.size(), 4);
  Put(out, out.size() + 4 + 8, 4);
  Put(out, ChecksumOf(out.data(), out.size()), 8);
  return out;
}

// What a footer announces: the payload cabinets and the size of the whole
// block. nullopt when the bytes are no footer (a file without the block) or
// announce what no packer writes.
struct IntegrityFooter {
  uint32_t payloadCount = 0;
  int64_t blockSize = 0;
};
inline std::optional<IntegrityFooter> ParseIntegrityFooter(const char (&footer)[kIntegrityFooterSize]) {
  using integrity_detail::Get;
  if (std::memcmp(footer, kIntegrityMagic, sizeof kIntegrityMagic) != 0) return std::nullopt;
  IntegrityFooter parsed{static_cast<uint32_t>(Get(footer + 8, 4)), static_cast<int64_t>(Get(footer + 12, 4))};
  if (parsed.payloadCount > kIntegrityMaxCabinets) return std::nullopt;
  const int64_t least = (int64_t{parsed.payloadCount} + 1) * kIntegrityEntrySize + kIntegrityFooterSize;
  if (parsed.blockSize < least || parsed.blockSize > least + kIntegrityMaxFiller) return std::nullopt;
  return parsed;
}

// The block from its whole bytes (filler included); nullopt when its own
// checksum or its sizes do not hold.
inline std::optional<IntegrityBlock> DecodeIntegrityBlock(const std::string& bytes) {
  using integrity_detail::Get;
  if (static_cast<int64_t>(bytes.size()) < kIntegrityFooterSize) return std::nullopt;
  char footer[kIntegrityFooterSize];
  std::memcpy(footer, bytes.data() + bytes.size() - kIntegrityFooterSize, sizeof footer);
  const std::optional<IntegrityFooter> parsed = ParseIntegrityFooter(footer);
  if (!parsed || parsed->blockSize != static_cast<int64_t>(bytes.size())) return std::nullopt;
  if (Get(bytes.data() + bytes.size() - 8, 8) != ChecksumOf(bytes.data(), bytes.size() - 8)) return std::nullopt;
  const char* entry =
      bytes.data() + bytes.size() - kIntegrityFooterSize - (size_t{parsed->payloadCount} + 1) * kIntegrityEntrySize;
  IntegrityBlock block;
  for (uint32_t i = 0; i <= parsed->payloadCount; ++i, entry += kIntegrityEntrySize) {
    const CabinetSum sum{Get(entry, 8), Get(entry + 8, 8)};
    if (i < parsed->payloadCount) {
      block.payload.push_back(sum);
    } else {
      block.config = sum;
    }
  }
  return block;
}

}  // namespace kw
