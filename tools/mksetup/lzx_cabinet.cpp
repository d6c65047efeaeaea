#include "mksetup/lzx_cabinet.h"

#include "mksetup/lzx_encoder.h"

namespace kw::pack {

namespace {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFolderSize = 8;
constexpr uint32_t kFileFixedSize = 16;
constexpr uint16_t kTypeLzx = 3;
constexpr uint16_t kNameIsUtf8 = 0x80;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The cabinet checksum: the little-endian 32-bit words XORed, a tail of one
// to three bytes taken as a big-endian number.
uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed) {
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4)
    sum ^= data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (uint32_t(data[i + 3]) << 24);
  uint32_t tail = 0;
  for (; i < size; ++i) tail = (tail << 8) | data[i];
  return sum ^ tail;
}

bool IsWindowsProgram(const std::vector<uint8_t>& data) { return data.size() >= 2 && data[0] == 'M' && data[1] == 'Z'; }

}  // namespace

std::vector<uint8_t> WriteLzxCabinet(std::span<const CabEntry> entries, int windowBits) {
  std::vector<uint8_t> folder;
  lzx::EncoderOptions options;
  options.windowBits = windowBits;
  for (const CabEntry& entry : entries) {
    folder.insert(folder.end(), entry.data.begin(), entry.data.end());
    if (IsWindowsProgram(entry.data)) options.callTranslation = true;
  }
  const std::vector<lzx::CompressedFrame> frames = lzx::Compress(folder.data(), folder.size(), options);

  uint32_t filesSize = 0;
  for (const CabEntry& entry : entries)
    filesSize += kFileFixedSize + static_cast<uint32_t>(entry.storedName.size()) + 1;
  const uint32_t dataStart = kHeaderSize + kFolderSize + filesSize;
  uint32_t total = dataStart;
  for (const lzx::CompressedFrame& frame : frames) total += 8 + static_cast<uint32_t>(frame.bytes.size());

  std::vector<uint8_t> out;
  out.reserve(total);
  Put32(out, 0x4643534D);  // "MSCF"
  Put32(out, 0);
  Put32(out, total);
  Put32(out, 0);
  Put32(out, kHeaderSize + kFolderSize);  // first file entry
  Put32(out, 0);
  out.push_back(3);  // format version 1.3
  out.push_back(1);
  Put16(out, 1);  // folders
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, 0);  // flags: no reserve, no previous or next cabinet
  Put16(out, 0);  // set id
  Put16(out, 0);  // number in the set

  Put32(out, dataStart);
  Put16(out, static_cast<uint32_t>(frames.size()));
  Put16(out, kTypeLzx | (static_cast<uint16_t>(windowBits) << 8));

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

  for (const lzx::CompressedFrame& frame : frames) {
    uint8_t sizes[4] = {static_cast<uint8_t>(frame.bytes.size()), static_cast<uint8_t>(frame.bytes.size() >> 8),
                        static_cast<uint8_t>(frame.size), static_cast<uint8_t>(frame.size >> 8)};
    Put32(out, Checksum(sizes, 4, Checksum(frame.bytes.data(), frame.bytes.size(), 0)));
    out.insert(out.end(), sizes, sizes + 4);
    out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
  }
  return out;
}

}  // namespace kw::pack
