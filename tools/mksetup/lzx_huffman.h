// Canonical Huffman codes for the LZX encoder, and the bit writer they are
// written with: 16-bit little-endian words, each filled from its top bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw::pack::lzx {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Appends the low `count` bits of `value` (count <= 16), top bit first.
  void Put(uint32_t value, int count) {
    if (count == 0) return;
    pending_ = (pending_ << count) | (value & ((1u << count) - 1));
    pendingBits_ += count;
    if (pendingBits_ >= 16) {
      pendingBits_ -= 16;
      const uint32_t word = pending_ >> pendingBits_;
      out_.push_back(static_cast<uint8_t>(word));
      out_.push_back(static_cast<uint8_t>(word >> 8));
      pending_ &= (1u << pendingBits_) - 1;
    }
  }
  // Wider values (offset footers of up to 17 bits) in two parts.
  void PutLong(uint32_t value, int count) {
    if (count > 16) {
      Put(value >> 16, count - 16);
      Put(value & 0xFFFF, 16);
    } else {
      Put(value, count);
    }
  }
  // Fills the current word with zero bits.
  void Align() {
    if (pendingBits_ != 0) Put(0, 16 - pendingBits_);
  }
  bool Aligned() const { return pendingBits_ == 0; }
  // Raw bytes, only between aligned words.
  void PutBytes(const uint8_t* bytes, size_t count) { out_.insert(out_.end(), bytes, bytes + count); }
  std::vector<uint8_t>& Output() { return out_; }

 private:
  std::vector<uint8_t>& out_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

// Code lengths for `freq` (0 = symbol unused), none longer than `maxLength`.
// Every code is complete: when fewer than two symbols occur, the first unused
// ones get a length too, as decoders refuse a one-symbol code.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq, int maxLength);

// The canonical codes of `lengths`: shorter codes first, equal lengths in
// symbol order.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace kw::pack::lzx
