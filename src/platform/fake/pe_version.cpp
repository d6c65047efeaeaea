/*
 * Reads the four-part file version from a Windows PE image held in memory, without loading it. It
 * walks the DOS header, the PE header, the optional header and its resource data directory, then
 * maps that directory's address into the file through the section table. From there it descends
 * the three resource levels to the version resource and checks the VS_VERSIONINFO header and the
 * fixed-info signature. Every read is bounds-checked first, and any malformed or missing piece
 * gives nullopt.
 */
#include "platform/fake/pe_version.h"

namespace kw::fake {

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

class Image {
 public:
  explicit Image(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Every U16 or U32 read below must be preceded by a Has call covering those bytes, because the
  // vector is indexed without checking.
  bool Has(uint64_t offset, uint64_t count) const { return offset + count <= bytes_.size(); }
  uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8); }
  uint32_t U32(uint64_t offset) const { return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16; }

 private:
  const std::vector<uint8_t>& bytes_;
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// File offset of a relative virtual address, through the section table.
std::optional<uint64_t> RvaToOffset(const std::vector<Section>& sections, uint32_t rva) {
  for (const Section& s : sections) {
    // The span covers both sizes. An address inside the virtual size but past the raw data has no
    // bytes in the file: with virtualAddress 0x1000, rawOffset 0x400 and rawSize 0x600, rva 0x1200
    // maps to 0x600, but rva 0x1700 gives nullopt.
    const uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
      const uint32_t delta = rva - s.virtualAddress;
      if (delta >= s.rawSize) return std::nullopt;
      return static_cast<uint64_t>(s.rawOffset) + delta;
    }
  }
  return std::nullopt;
}

// The entry of a resource directory that matches `id`, or the first entry
// when `id` is nullopt. Returns the entry's OffsetToData field.
std::optional<uint32_t> DirectoryEntry(const Image& image, uint64_t directory,
                                       std::optional<uint32_t> id) {
  if (!image.Has(directory, 16)) return std::nullopt;
  // The counts of named entries and ID entries sit at offsets 12 and 14, and the 8-byte entries
  // follow the 16-byte header.
  const uint32_t named = image.U16(directory + 12);
  const uint32_t ids = image.U16(directory + 14);
  for (uint32_t i = 0; i < named + ids; ++i) {
    const uint64_t entry = directory + 16 + 8ull * i;
    if (!image.Has(entry, 8)) return std::nullopt;
    const uint32_t name = image.U32(entry);
    // An entry with the high bit set has a string name, so it never matches a numeric id.
    if (!id || (!(name & 0x80000000u) && name == *id)) return image.U32(entry + 4);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::array<uint16_t, 4>> ReadPeFileVersion(const std::vector<uint8_t>& bytes) {
  const Image image(bytes);
  if (!image.Has(0, 64) || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  // The offset of the PE header is stored at 0x3C of the DOS header.
  const uint64_t pe = image.U32(0x3C);
  if (!image.Has(pe, 24) || image.U32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  // The section count and the size of the optional header come from the COFF header that follows
  // the 4-byte signature.
  const uint16_t sectionCount = image.U16(pe + 6);
  const uint16_t optionalSize = image.U16(pe + 20);
  const uint64_t optional = pe + 24;
  if (!image.Has(optional, 2)) return std::nullopt;
  const uint16_t magic = image.U16(optional);
  uint64_t directories;
  // PE32 and PE32+ optional headers put the data directories at different offsets, and the
  // directory count is always the 4 bytes just before them.
  if (magic == 0x10B) {
    directories = optional + 96;
  } else if (magic == 0x20B) {
    directories = optional + 112;
  } else {
    return std::nullopt;
  }
  const uint64_t directoryCountAt = directories - 4;
  if (!image.Has(directoryCountAt, 4) || image.U32(directoryCountAt) < 3) return std::nullopt;
  // The resource directory is entry 2, and each entry is 8 bytes long.
  const uint64_t resourceEntry = directories + 2 * 8;
  if (resourceEntry + 8 > optional + optionalSize || !image.Has(resourceEntry, 8)) return std::nullopt;
  const uint32_t resourceRva = image.U32(resourceEntry);
  if (resourceRva == 0) return std::nullopt;

  std::vector<Section> sections;
  // The section table starts right after the optional header, whatever the size of that header.
  const uint64_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint64_t s = table + 40ull * i;
    if (!image.Has(s, 40)) return std::nullopt;
    sections.push_back({image.U32(s + 12), image.U32(s + 8), image.U32(s + 20), image.U32(s + 16)});
  }
  const auto base = RvaToOffset(sections, resourceRva);
  if (!base) return std::nullopt;

  // Type, name and language levels; the first two must be sub-directories.
  auto level = DirectoryEntry(image, *base, kRtVersion);
  // In the first two levels the high bit marks a sub-directory, and the lower 31 bits are an
  // offset from the resource base.
  if (!level || !(*level & 0x80000000u)) return std::nullopt;
  level = DirectoryEntry(image, *base + (*level & 0x7FFFFFFFu), std::nullopt);
  if (!level || !(*level & 0x80000000u)) return std::nullopt;
  level = DirectoryEntry(image, *base + (*level & 0x7FFFFFFFu), std::nullopt);
  // The language level must point to a data entry, not to another directory.
  if (!level || (*level & 0x80000000u)) return std::nullopt;
  const uint64_t dataEntry = *base + *level;
  if (!image.Has(dataEntry, 16)) return std::nullopt;
  const auto data = RvaToOffset(sections, image.U32(dataEntry));
  const uint32_t dataSize = image.U32(dataEntry + 4);
  if (!data || !image.Has(*data, dataSize) || dataSize < 6) return std::nullopt;

  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding
  // to a 32-bit boundary, then the fixed part.
  static const char kKey[] = "VS_VERSION_INFO";
  const uint64_t key = *data + 6;
  // The comparison includes the terminating zero character, 16 UTF-16 units in all.
  for (size_t i = 0; i < sizeof kKey; ++i) {
    if (!image.Has(key + 2 * i, 2) || image.U16(key + 2 * i) != static_cast<uint8_t>(kKey[i])) return std::nullopt;
  }
  const uint16_t valueLength = image.U16(*data + 2);
  uint64_t fixed = key + 2 * sizeof kKey;
  // The alignment is taken relative to the resource start: the key ends at data+38, so the fixed
  // part starts at data+40.
  fixed = *data + ((fixed - *data + 3) & ~uint64_t{3});
  if (valueLength < 52 || fixed + 52 > *data + dataSize || image.U32(fixed) != kFixedInfoSignature) {
    return std::nullopt;
  }
  // The file version's high and low words, for example 0x00020003 and 0x00040005, give {2, 3, 4,
  // 5}.
  const uint32_t ms = image.U32(fixed + 8);
  const uint32_t ls = image.U32(fixed + 12);
  return std::array<uint16_t, 4>{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                                 static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
}

}  // namespace kw::fake
