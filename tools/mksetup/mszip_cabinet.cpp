#include "mksetup/mszip_cabinet.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kw::pack {

namespace {

// zlib's default level: on the payloads we measured, higher levels cost far
// more time than the bytes they save.
constexpr int kLevel = 6;

// One raw deflate stream, reset for every block.
class Deflater {
 public:
  Deflater() {
    std::memset(&stream_, 0, sizeof stream_);
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `data` deflated into `out` with `history` as the dictionary: the
  // compressed size, or 0 when it takes `capacity` bytes or more.
  size_t Deflate(const uint8_t* history, size_t historySize, const uint8_t* data, size_t size, uint8_t* out,
                 size_t capacity) {
    deflateReset(&stream_);
    if (historySize > 0) deflateSetDictionary(&stream_, history, static_cast<uInt>(historySize));
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(capacity - 1);
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return 0;
    return capacity - 1 - stream_.avail_out;
  }

 private:
  z_stream stream_;
};

// One final stored deflate block: its header, the length and its complement.
size_t Store(const uint8_t* data, size_t size, uint8_t* out) {
  out[0] = 0x01;
  out[1] = static_cast<uint8_t>(size);
  out[2] = static_cast<uint8_t>(size >> 8);
  out[3] = static_cast<uint8_t>(~size);
  out[4] = static_cast<uint8_t>(~size >> 8);
  std::memcpy(out + 5, data, size);
  return 5 + size;
}

}  // namespace

cab::DataBlocks MszipDataBlocks(const cab::FolderBytes& folder, uint32_t first, uint32_t last) {
  // A stream per thread, kept from one run to the next.
  thread_local Deflater deflater;
  cab::DataBlocks blocks(size_t{last - first} * (cab::kDataHeaderSize + kMszipMaxPacked));
  std::vector<uint8_t> historyScratch, dataScratch;
  for (uint32_t block = first; block < last; ++block) {
    const uint64_t offset = uint64_t{block} * cab::kBlockSize;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(cab::kBlockSize, folder.size() - offset));
    const size_t historySize = block > 0 ? cab::kBlockSize : 0;
    const uint8_t* history = folder.Range(offset - historySize, historySize, historyScratch);
    const uint8_t* data = folder.Range(offset, size, dataScratch);
    uint8_t* out = blocks.Begin(kMszipMaxPacked);
    out[0] = 'C';
    out[1] = 'K';
    // Deflate's result counts only when it is shorter than the stored block.
    size_t packed = deflater.Deflate(history, historySize, data, size, out + 2, 5 + size);
    if (packed == 0) packed = Store(data, size, out + 2);
    blocks.End(2 + packed, static_cast<uint32_t>(size));
  }
  return blocks;
}

}  // namespace kw::pack
