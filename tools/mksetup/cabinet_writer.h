// Writes MS-CAB files (one MSZIP folder, no reserve, no links to other
// cabinets) with libgcab. Deterministic: the same entries give the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw::pack {

struct CabEntry {
  std::string storedName;     // name inside the cabinet, no folder part for our packages
  std::vector<uint8_t> data;
  uint16_t dosDate = 0x5A21;  // packed DOS date (default 2025-01-01)
  uint16_t dosTime = 0;       // packed DOS time
  uint16_t attributes = 0x20; // read-only 1, hidden 2, system 4, archive 0x20
};

// The cabinet's bytes; nullopt (with `error` filled) when libgcab fails.
std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, std::string* error = nullptr);

}  // namespace kw::pack
