// Writes MS-CAB files: one folder, MSZIP (deflate, zlib), LZX (our own
// encoder) or stored, no reserve, no links to other cabinets (the layout is in
// cabinet_format.h). Deterministic: the same entries give the same bytes,
// however many threads made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "mksetup/file_bytes.h"

namespace kw::pack {

struct CabEntry {
  std::string storedName;  // name inside the cabinet, no folder part for our packages
  FileBytes data;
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

// Takes bytes in order, as they are made; false when it cannot.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

// One cabinet made in pieces that several threads can compress at once: an
// MSZIP or stored folder in runs of data blocks, an LZX folder (one stream)
// in one piece. The entries must outlive the job.
class CabinetJob {
 public:
  CabinetJob(std::span<const CabEntry> entries, const Compression& compression);
  ~CabinetJob();
  CabinetJob(CabinetJob&&) noexcept;

  // Why the entries make no cabinet (see WriteCabinet); nullopt when they do.
  const std::optional<std::string>& problem() const { return problem_; }
  // None when there is a problem, otherwise at least one.
  size_t pieces() const;
  // The uncompressed bytes of a piece.
  uint64_t PieceBytes(size_t piece) const;
  // Makes one piece; different pieces may be made at the same time.
  void Make(size_t piece);
  // Once every piece is made: the cabinet's size, and its bytes handed to
  // `sink` (false when it failed), after which the pieces are let go.
  uint64_t size() const;
  bool WriteTo(const ByteSink& sink);

 private:
  uint16_t CompressionType() const;

  struct Folder;
  std::span<const CabEntry> entries_;
  Compression compression_;
  std::optional<std::string> problem_;
  std::unique_ptr<Folder> folder_;
};

}  // namespace kw::pack
