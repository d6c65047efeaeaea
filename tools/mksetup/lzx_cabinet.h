// Writes a cabinet of one LZX folder with the encoder of lzx_encoder.h: every
// 32 KB frame is one data block, with its checksum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mksetup/cabinet_writer.h"

namespace kw::pack {

// The call translation is on when one of the files is a Windows program or
// library (starts with "MZ"). Entries must be named (WriteCabinet checks).
std::vector<uint8_t> WriteLzxCabinet(std::span<const CabEntry> entries, int windowBits);

}  // namespace kw::pack
