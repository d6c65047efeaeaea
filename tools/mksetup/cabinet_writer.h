// Writes MS-CAB files: one folder, MSZIP (libgcab), LZX (our own encoder) or
// stored, no reserve, no links to other cabinets. Deterministic: the same
// entries give the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

namespace kw::pack {

struct CabEntry {
  std::string storedName;  // name inside the cabinet, no folder part for our packages
  std::vector<uint8_t> data;
  uint16_t dosDate = 0x5A21;   // packed DOS date (default 2025-01-01)
  uint16_t dosTime = 0;        // packed DOS time
  uint16_t attributes = 0x20;  // read-only 1, hidden 2, system 4, archive 0x20
};

struct Compression {
  enum class Method { kNone, kMszip, kLzx };
  Method method = Method::kMszip;
  int windowBits = 21;  // LZX: the window is 2^windowBits bytes, 15..21
};

// "none", "mszip", "lzx" (window 2^21) or "lzx:15" .. "lzx:21"; nullopt otherwise.
std::optional<Compression> ParseCompression(const std::string& text);

// The cabinet's bytes; nullopt (with `error` filled) when the entries cannot
// be written (none, an unnamed one, more than a cabinet holds).
std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, std::string* error = nullptr);
std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, const Compression& compression,
                                                 std::string* error = nullptr);
// The same for entries held elsewhere (one payload file, without a copy).
std::optional<std::vector<uint8_t>> WriteCabinet(std::span<const CabEntry> entries, const Compression& compression,
                                                 std::string* error = nullptr);

}  // namespace kw::pack
