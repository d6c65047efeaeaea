/*
 * Turns a list of entries into one cabinet through CabinetJob. The constructor checks the entries
 * with FolderProblem and, when they pass, sets up the folder's bytes and one empty run of data
 * blocks per piece. Make fills one run: stored and MSZIP pieces cover up to 64 blocks of the
 * folder each, while an LZX folder is one run. WriteTo then hands the head and every run to a sink
 * in piece order and lets the runs go. WriteCabinet does these steps in order on one thread and
 * collects the sink's bytes into a vector.
 */
#include "mksetup/cabinet_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mksetup/cabinet_format.h"
#include "mksetup/lzx_cabinet.h"
#include "mksetup/lzx_encoder.h"
#include "mksetup/mszip_cabinet.h"

namespace kw::pack {

namespace {

// Data blocks per piece of an MSZIP or stored folder: 2 MB, so that a large
// file keeps every core busy to its end and a small one is one piece.
constexpr uint32_t kBlocksPerPiece = 64;

// A null `error` means the caller wants no text, so the message is dropped.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Copies blocks [first, last) unchanged, so each record's packed and unpacked sizes are equal. The
// capacity counts every block as full. Example: a folder of 70000 bytes gives blocks of 32768,
// 32768 and 4464 bytes.
cab::DataBlocks StoredDataBlocks(const cab::FolderBytes& folder, uint32_t first, uint32_t last) {
  cab::DataBlocks blocks(size_t{last - first} * (cab::kDataHeaderSize + cab::kBlockSize));
  std::vector<uint8_t> scratch;
  for (uint32_t block = first; block < last; ++block) {
    const uint64_t offset = uint64_t{block} * cab::kBlockSize;
    // The last block of the folder takes what remains of it; every other block takes a full 32 KB.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(cab::kBlockSize, folder.size() - offset));
    // Range may point into `scratch` when the block spans two entries; the copy is done before the
    // next Range call reuses it.
    std::memcpy(blocks.Begin(size), folder.Range(offset, size, scratch), size);
    blocks.End(size, static_cast<uint32_t>(size));
  }
  return blocks;
}

}  // namespace

struct CabinetJob::Folder {
  // `blocks` is initialised from `bytes`, which works because `bytes` is declared first; members
  // are built in declaration order.
  explicit Folder(std::span<const CabEntry> entries) : bytes(entries), blocks(cab::BlockCount(bytes.size())) {}
  cab::FolderBytes bytes;
  uint32_t blocks;
  std::vector<cab::DataBlocks> runs;  // one per piece
};

// "lzx:NN" takes exactly two digits, the first 1 or 2, so "lzx:15" gives 15. Values that parse but
// lie outside the encoder's window range, such as 12 or 25, are refused. Plain "lzx" keeps the
// default windowBits of 21.
std::optional<Compression> ParseCompression(const std::string& text) {
  Compression c;
  if (text == "none") {
    c.method = Compression::Method::kNone;
  } else if (text == "mszip") {
    c.method = Compression::Method::kMszip;
  } else if (text == "lzx") {
    c.method = Compression::Method::kLzx;
  } else if (text.size() == 6 && text.rfind("lzx:", 0) == 0 && text[4] >= '1' && text[4] <= '2' &&
             std::isdigit(static_cast<unsigned char>(text[5]))) {
    c.method = Compression::Method::kLzx;
    c.windowBits = (text[4] - '0') * 10 + (text[5] - '0');
    if (c.windowBits < lzx::kMinWindowBits || c.windowBits > lzx::kMaxWindowBits) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return c;
}

CabinetJob::CabinetJob(std::span<const CabEntry> entries, const Compression& compression)
    : entries_(entries), compression_(compression), problem_(cab::FolderProblem(entries)) {
  // With a problem, folder_ stays null and pieces() is 0. size() and WriteTo read folder_, so they
  // are for jobs without a problem.
  if (problem_) return;
  folder_ = std::make_unique<Folder>(entries);
  // One empty run per piece, sized up front so that Make only assigns runs[piece] and never
  // resizes the vector.
  folder_->runs.resize(pieces());
}

CabinetJob::~CabinetJob() = default;
CabinetJob::CabinetJob(CabinetJob&&) noexcept = default;

size_t CabinetJob::pieces() const {
  if (!folder_) return 0;
  if (compression_.method == Compression::Method::kLzx) return 1;
  // Rounds the block count up to whole pieces: 130 blocks give (130 + 63) / 64 = 3 pieces. The max
  // keeps one piece for a folder with no blocks.
  return std::max<size_t>(1, (folder_->blocks + kBlocksPerPiece - 1) / kBlocksPerPiece);
}

uint64_t CabinetJob::PieceBytes(size_t piece) const {
  if (compression_.method == Compression::Method::kLzx) return folder_->bytes.size();
  // Piece p starts at p * 2 MB. The inner min keeps a start past the end from wrapping, so such a
  // piece has 0 bytes. Example: 5242880 bytes give 2097152, 2097152 and 1048576.
  const uint64_t start = uint64_t{piece} * kBlocksPerPiece * cab::kBlockSize;
  return std::min<uint64_t>(folder_->bytes.size() - std::min(start, folder_->bytes.size()),
                            uint64_t{kBlocksPerPiece} * cab::kBlockSize);
}

void CabinetJob::Make(size_t piece) {
  if (compression_.method == Compression::Method::kLzx) {
    // An LZX folder is one stream over all the entries, so the piece index is ignored and the
    // single run is replaced.
    folder_->runs[0] = LzxDataBlocks(entries_, compression_.windowBits);
    return;
  }
  // Both bounds are clamped to the block count: with 130 blocks, piece 2 covers blocks [128, 130).
  const uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(piece) * kBlocksPerPiece, folder_->blocks);
  const uint32_t last = std::min<uint32_t>(first + kBlocksPerPiece, folder_->blocks);
  folder_->runs[piece] = compression_.method == Compression::Method::kMszip
                             ? MszipDataBlocks(folder_->bytes, first, last)
                             : StoredDataBlocks(folder_->bytes, first, last);
}

uint16_t CabinetJob::CompressionType() const {
  if (compression_.method == Compression::Method::kMszip) return cab::kTypeMszip;
  if (compression_.method == Compression::Method::kLzx) return LzxCompressionType(compression_.windowBits);
  return cab::kTypeNone;
}

uint64_t CabinetJob::size() const { return cab::CabinetSize(entries_, folder_->runs); }

bool CabinetJob::WriteTo(const ByteSink& sink) {
  // The head is built from the finished runs, so every piece must be made before this.
  const std::vector<uint8_t> head = cab::CabinetHead(entries_, CompressionType(), folder_->runs);
  bool written = sink(head.data(), head.size());
  // Once the sink fails, no later run is passed to it and the result stays false.
  for (const cab::DataBlocks& run : folder_->runs) written = written && sink(run.bytes().data(), run.bytes().size());
  // Assigning a fresh vector releases the memory of every run at once.
  folder_->runs = std::vector<cab::DataBlocks>();
  return written;
}

std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, std::string* error) {
  return WriteCabinet(entries, Compression{}, error);
}

std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, const Compression& compression,
                                                 std::string* error) {
  return WriteCabinet(std::span<const CabEntry>(entries), compression, error);
}

std::optional<std::vector<uint8_t>> WriteCabinet(std::span<const CabEntry> entries, const Compression& compression,
                                                 std::string* error) {
  CabinetJob job(entries, compression);
  if (job.problem()) {
    SetError(error, *job.problem());
    return std::nullopt;
  }
  // Pieces are made one after another here; each Make writes only its own run.
  for (size_t piece = 0; piece < job.pieces(); ++piece) job.Make(piece);
  std::vector<uint8_t> cabinet;
  // Reserving the full size keeps the vector from regrowing while the sink appends.
  cabinet.reserve(static_cast<size_t>(job.size()));
  // This sink always returns true, so WriteTo's result is not checked.
  job.WriteTo([&](const uint8_t* data, size_t size) {
    cabinet.insert(cabinet.end(), data, data + size);
    return true;
  });
  return cabinet;
}

}  // namespace kw::pack
