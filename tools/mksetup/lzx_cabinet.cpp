/*
 * Connects the LZX encoder to the cabinet's data block records. LzxDataBlocks reads the whole
 * folder as one byte range, compresses it, and turns each compressed frame into one record whose
 * unpacked size is the frame's. LzxCompressionType puts the window size in the high byte of the
 * folder's type.
 */
#include "mksetup/lzx_cabinet.h"

#include <cstring>

#include "mksetup/lzx_encoder.h"

namespace kw::pack {

namespace {

// Only the two bytes "MZ" at the start are checked.
bool IsWindowsProgram(const FileBytes& data) { return data.size() >= 2 && data[0] == 'M' && data[1] == 'Z'; }

}  // namespace

// windowBits 21 gives 3 | (21 << 8) = 0x1503.
uint16_t LzxCompressionType(int windowBits) { return cab::kTypeLzx | static_cast<uint16_t>(windowBits << 8); }

cab::DataBlocks LzxDataBlocks(std::span<const CabEntry> entries, int windowBits) {
  lzx::EncoderOptions options;
  options.windowBits = windowBits;
  for (const CabEntry& entry : entries) {
    // A single such file turns the translation on for the whole folder.
    if (IsWindowsProgram(entry.data)) options.callTranslation = true;
  }
  // The encoder reads the folder in one piece: a folder of one file is read in place.
  const cab::FolderBytes folder(entries);
  std::vector<uint8_t> scratch;
  const uint8_t* bytes = folder.Range(0, static_cast<size_t>(folder.size()), scratch);
  const std::vector<lzx::CompressedFrame> frames = lzx::Compress(bytes, static_cast<size_t>(folder.size()), options);

  size_t total = 0;
  // The exact size of all records, so DataBlocks never needs more room than it took up front.
  for (const lzx::CompressedFrame& frame : frames) total += cab::kDataHeaderSize + frame.bytes.size();
  cab::DataBlocks blocks(total);
  for (const lzx::CompressedFrame& frame : frames) {
    uint8_t* out = blocks.Begin(frame.bytes.size());
    // memcpy is skipped for an empty frame, whose data pointer may be null.
    if (!frame.bytes.empty()) std::memcpy(out, frame.bytes.data(), frame.bytes.size());
    blocks.End(frame.bytes.size(), frame.size);
  }
  return blocks;
}

}  // namespace kw::pack
