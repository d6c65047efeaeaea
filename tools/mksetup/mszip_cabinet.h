// MSZIP data blocks: every block is "CK" and a deflate stream of its own
// that ends in a final deflate block; the decoder keeps the folder's last
// 32 KB as history, so the compressor is given the previous block's bytes as
// its dictionary. A block that deflate would not shrink is one stored deflate
// block. Each block depends only on the folder's bytes: runs of blocks can be
// made on several threads at once, and the same bytes give the same blocks.
#pragma once

#include <cstdint>

#include "mksetup/cabinet_format.h"

namespace kw::pack {

// The largest compressed block: "CK" and a stored deflate block of 32 KB.
constexpr size_t kMszipMaxPacked = 2 + 5 + cab::kBlockSize;

// The data blocks [first, last) of `folder`, MSZIP-compressed.
cab::DataBlocks MszipDataBlocks(const cab::FolderBytes& folder, uint32_t first, uint32_t last);

}  // namespace kw::pack
