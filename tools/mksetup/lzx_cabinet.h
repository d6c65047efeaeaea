// The data blocks of an LZX folder, from the encoder of lzx_encoder.h: every
// 32 KB frame is one data block.
#pragma once

#include <cstdint>
#include <span>

#include "mksetup/cabinet_format.h"

namespace kw::pack {

// The folder's compression type for a window of 2^windowBits bytes.
uint16_t LzxCompressionType(int windowBits);

// The call translation is on when one of the files is a Windows program or
// library (starts with "MZ").
cab::DataBlocks LzxDataBlocks(std::span<const CabEntry> entries, int windowBits);

}  // namespace kw::pack
