#include "mksetup/cabinet_writer.h"

#include <libgcab.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <memory>

#include "mksetup/lzx_cabinet.h"
#include "mksetup/lzx_encoder.h"

namespace kw::pack {

namespace {

// Owners for the GObject and GLib values of one write.
struct GObjectDeleter {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string Message(const std::string& what) const {
    return what + ": " + (error && error->message ? error->message : "unknown libgcab error");
  }
};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The stored time as libgcab wants it. libgcab packs the date-time's own
// fields, so a UTC value gives back exactly the DOS fields we start from.
GDateTime* DosToDateTime(uint16_t dosDate, uint16_t dosTime) {
  const int year = 1980 + (dosDate >> 9);
  const int month = (dosDate >> 5) & 0x0F;
  const int day = dosDate & 0x1F;
  const int hour = dosTime >> 11;
  const int minute = (dosTime >> 5) & 0x3F;
  const int second = (dosTime & 0x1F) * 2;
  return g_date_time_new_utc(year, month, day, hour, minute, second);
}

}  // namespace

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

std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, std::string* error) {
  return WriteCabinet(entries, Compression{}, error);
}

std::optional<std::vector<uint8_t>> WriteCabinet(const std::vector<CabEntry>& entries, const Compression& compression,
                                                 std::string* error) {
  return WriteCabinet(std::span<const CabEntry>(entries), compression, error);
}

std::optional<std::vector<uint8_t>> WriteCabinet(std::span<const CabEntry> entries, const Compression& compression,
                                                 std::string* error) {
  if (entries.empty()) {
    SetError(error, "a cabinet needs at least one file");
    return std::nullopt;
  }
  if (compression.method == Compression::Method::kLzx) {
    // A folder holds at most 65535 data blocks of 32 KB, and file offsets are 32-bit.
    uint64_t total = 0;
    for (const CabEntry& entry : entries) {
      if (entry.storedName.empty()) {
        SetError(error, "a cabinet entry has no name");
        return std::nullopt;
      }
      total += entry.data.size();
    }
    if (entries.size() > std::numeric_limits<uint16_t>::max() || total > uint64_t{65535} * lzx::kFrameSize) {
      SetError(error, "the files are too large for one LZX cabinet folder");
      return std::nullopt;
    }
    return WriteLzxCabinet(entries, compression.windowBits);
  }
  GObjectPtr<GCabCabinet> cabinet(gcab_cabinet_new());
  GObjectPtr<GCabFolder> folder(gcab_folder_new(
      compression.method == Compression::Method::kNone ? GCAB_COMPRESSION_NONE : GCAB_COMPRESSION_MSZIP));
  for (const CabEntry& entry : entries) {
    if (entry.storedName.empty()) {
      SetError(error, "a cabinet entry has no name");
      return std::nullopt;
    }
    GDateTime* stamp = DosToDateTime(entry.dosDate, entry.dosTime);
    if (!stamp) {
      SetError(error, "invalid DOS date/time for " + entry.storedName);
      return std::nullopt;
    }
    // Read only while the cabinet is written below, before `entries` can go.
    GBytes* bytes = g_bytes_new_static(entry.data.data(), entry.data.size());
    GObjectPtr<GCabFile> file(gcab_file_new_with_bytes(entry.storedName.c_str(), bytes));
    g_bytes_unref(bytes);
    gcab_file_set_date_time(file.get(), stamp);
    g_date_time_unref(stamp);
    gcab_file_set_attributes(file.get(), entry.attributes);
    GErrorHolder err;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &err.error)) {
      SetError(error, err.Message("cannot add " + entry.storedName));
      return std::nullopt;
    }
  }
  GErrorHolder addErr;
  if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), &addErr.error)) {
    SetError(error, addErr.Message("cannot add the cabinet folder"));
    return std::nullopt;
  }

  GObjectPtr<GOutputStream> out(g_memory_output_stream_new_resizable());
  GErrorHolder writeErr;
  if (!gcab_cabinet_write_simple(cabinet.get(), out.get(), nullptr, nullptr, nullptr, &writeErr.error) ||
      !g_output_stream_close(out.get(), nullptr, &writeErr.error)) {
    SetError(error, writeErr.Message("cannot write the cabinet"));
    return std::nullopt;
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(out.get());
  const auto* data = static_cast<const uint8_t*>(g_memory_output_stream_get_data(memory));
  const gsize size = g_memory_output_stream_get_data_size(memory);
  std::vector<uint8_t> result(data, data + size);

  // Our packages rely on the header's total size being the cabinet's length.
  if (result.size() < 12 || std::memcmp(result.data(), "MSCF", 4) != 0) {
    SetError(error, "libgcab produced no cabinet");
    return std::nullopt;
  }
  const uint32_t headerSize = result[8] | (result[9] << 8) | (result[10] << 16) | (uint32_t(result[11]) << 24);
  if (headerSize != result.size()) {
    SetError(error, "cabinet header size " + std::to_string(headerSize) + " differs from its length " +
                        std::to_string(result.size()));
    return std::nullopt;
  }
  return result;
}

}  // namespace kw::pack
