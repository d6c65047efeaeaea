/*
 * Finds the full name of a font file by reading its sfnt structures directly. For a collection it
 * follows the header to the first font, searches that font's table directory for the name table,
 * then ranks the full-name records by platform and language. FontReader performs every read by
 * seeking to an absolute offset and reading big-endian values, so any short read becomes nullopt
 * instead of garbage. FontRegistryName wraps the result for the Fonts key and falls back to the
 * bare file name.
 */
#include "engine/font_names.h"

#include <cstdint>
#include <vector>

#include "base/text_util.h"

namespace kw {

namespace {

constexpr uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr uint32_t kNameTag = 0x6E616D65;        // "name"
constexpr uint16_t kFullNameId = 4;
constexpr uint16_t kPlatformMac = 1, kPlatformWindows = 3;
constexpr uint16_t kLanguageUsEnglish = 0x409;
constexpr size_t kMaxTables = 256;
constexpr size_t kMaxNameBytes = 1024;

// Big-endian reads at an absolute offset; nullopt past the end of the file.
struct FontReader {
  IReadFile& file;

  // Read may return fewer bytes than asked, so it loops; a failed or zero-byte read means the
  // range runs past the file's end.
  std::optional<std::vector<uint8_t>> Bytes(uint32_t offset, size_t count) {
    std::vector<uint8_t> bytes(count);
    if (!file.Seek(offset)) return std::nullopt;
    size_t done = 0;
    while (done < count) {
      const std::optional<size_t> got = file.Read(bytes.data() + done, count - done);
      if (!got || *got == 0) return std::nullopt;
      done += *got;
    }
    return bytes;
  }
  std::optional<uint32_t> U32(uint32_t offset) {
    const auto b = Bytes(offset, 4);
    if (!b) return std::nullopt;
    return (uint32_t{(*b)[0]} << 24) | (uint32_t{(*b)[1]} << 16) | (uint32_t{(*b)[2]} << 8) | (*b)[3];
  }
  std::optional<uint16_t> U16(uint32_t offset) {
    const auto b = Bytes(offset, 2);
    if (!b) return std::nullopt;
    return static_cast<uint16_t>(((*b)[0] << 8) | (*b)[1]);
  }
};

std::string Ascii(const std::vector<uint8_t>& bytes, bool utf16) {
  std::string text;
  const size_t step = utf16 ? 2 : 1;
  // With UTF-16, an odd trailing byte is dropped.
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    // Windows names are big-endian UTF-16 code units; any unit outside printable ASCII, surrogate
    // halves included, becomes '?'.
    const unsigned code = utf16 ? (unsigned{bytes[i]} << 8) | bytes[i + 1] : bytes[i];
    text += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?';
  }
  return text;
}

}  // namespace

std::optional<std::string> ReadFontFullName(IReadFile& file) {
  FontReader in{file};
  uint32_t font = 0;
  const std::optional<uint32_t> tag = in.U32(0);
  if (!tag) return std::nullopt;
  if (*tag == kCollectionTag) {
    // Offset 12 of a collection header holds the offset of its first font, where that font's table
    // directory begins.
    const std::optional<uint32_t> first = in.U32(12);
    if (!first) return std::nullopt;
    font = *first;
  }
  const std::optional<uint16_t> tables = in.U16(font + 4);
  // The table count sits at offset 4 of the directory; the cap bounds the loop on a damaged file.
  if (!tables || *tables == 0 || *tables > kMaxTables) return std::nullopt;
  std::optional<uint32_t> nameTable;
  for (uint32_t i = 0; i < *tables && !nameTable; ++i) {
    // Directory entries are 16 bytes each and start at offset 12; the table's offset is at +8 of
    // the entry.
    const uint32_t record = font + 12 + i * 16;
    if (in.U32(record) == kNameTag) nameTable = in.U32(record + 8);
  }
  if (!nameTable) return std::nullopt;
  // The record count sits at +2 and the offset of the string storage at +4; 12-byte records follow
  // from +6.
  const std::optional<uint16_t> count = in.U16(*nameTable + 2);
  const std::optional<uint16_t> storage = in.U16(*nameTable + 4);
  if (!count || !storage) return std::nullopt;

  // Best record so far: 3 for Windows US English, 2 for other Windows, 1 for Macintosh.
  int bestRank = 0;
  std::optional<std::string> best;
  for (uint32_t i = 0; i < *count && bestRank < 3; ++i) {
    const std::optional<std::vector<uint8_t>> r = in.Bytes(*nameTable + 6 + i * 12, 12);
    // A truncated record list still yields the best name found before it.
    if (!r) return best;
    const auto field = [&](size_t at) { return static_cast<uint16_t>(((*r)[at] << 8) | (*r)[at + 1]); };
    const uint16_t platform = field(0), encoding = field(2), language = field(4), nameId = field(6);
    const uint16_t length = field(8), offset = field(10);
    if (nameId != kFullNameId || length == 0 || length > kMaxNameBytes) continue;
    int rank = 0;
    if (platform == kPlatformWindows && (encoding == 0 || encoding == 1)) {
      rank = language == kLanguageUsEnglish ? 3 : 2;
    } else if (platform == kPlatformMac && encoding == 0) {
      rank = 1;
    }
    // An equal rank keeps the earlier record.
    if (rank <= bestRank) continue;
    // A record's string offset is relative to the storage area, not to the file.
    const std::optional<std::vector<uint8_t>> text = in.Bytes(*nameTable + *storage + offset, length);
    if (!text) continue;
    best = Ascii(*text, platform == kPlatformWindows);
    bestRank = rank;
  }
  return best;
}

std::string FontRegistryName(IFileSystem& files, const std::string& path) {
  if (const auto file = files.OpenRead(path)) {
    // An empty name is treated as unreadable.
    if (const std::optional<std::string> name = ReadFontFullName(*file); name && !name->empty()) {
      return *name + " (TrueType)";
    }
  }
  const std::string fileName = FileNameOf(path);
  const std::string extension = FileExtensionOf(fileName);
  // "serif.fon" gives "serif".
  return fileName.substr(0, fileName.size() - extension.size());
}

}  // namespace kw
