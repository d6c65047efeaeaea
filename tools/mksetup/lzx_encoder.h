// An LZX compressor for cabinet folders: the folder's bytes become one LZX
// stream cut into frames of 32 KB, each frame's compressed bytes ending on a
// 16-bit word, so that every frame is one cabinet data block that a decoder
// can start on. Deterministic: the same input gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw::pack::lzx {

constexpr int kMinWindowBits = 15;
constexpr int kMaxWindowBits = 21;
constexpr uint32_t kFrameSize = 32768;
// The largest compressed frame cabinet readers take in one data block.
constexpr uint32_t kMaxCompressedFrame = 32768 + 6144;

struct EncoderOptions {
  int windowBits = kMaxWindowBits;  // 15..21: the window is 2^windowBits bytes
  // The x86 call translation: the 32-bit operand of every E8 byte is stored
  // as an absolute target, so that calls to one function look alike.
  bool callTranslation = false;
  // How hard the match finder looks: candidates tried per position.
  int chainDepth = 64;
  // Parses after the first, each priced with the codes of the one before.
  int passes = 1;
};

struct CompressedFrame {
  std::vector<uint8_t> bytes;  // at most kMaxCompressedFrame bytes
  uint32_t size = 0;           // uncompressed bytes: kFrameSize but for the last frame
};

// The frames of `size` bytes at `data`; none for an empty input.
std::vector<CompressedFrame> Compress(const uint8_t* data, size_t size, const EncoderOptions& options);

}  // namespace kw::pack::lzx
