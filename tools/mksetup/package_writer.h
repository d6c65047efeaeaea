// Builds a setup file in the package layout: engine, one payload cabinet per
// [Files] record in key order, the integrity block (engine/integrity_block.h),
// the configuration cabinet, the trailer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mksetup/cabinet_writer.h"

namespace kw::pack {

struct PayloadFile {
  int filesKey = 0;  // the [Files] key ("0", "1", ...) whose record it belongs to
  CabEntry entry;    // stored under the last component of the record's target
};

struct PackageInput {
  std::vector<uint8_t> engine;
  // The setup script as text. Its [Files] size fields and the [Setup] keys
  // EngineSize, FilesCount and FilesSize are filled in by BuildPackage.
  std::string script;
  std::vector<PayloadFile> payload;
  // Language files, pictures, uninstaller... An entry named kwsetup.ini only
  // lends its date and attributes to the finished script.
  std::vector<CabEntry> configFiles;
  // Told after each payload cabinet is made: payload files and their bytes
  // done so far. Called from the packing threads, one call at a time.
  std::function<void(size_t files, int64_t bytes)> progress;
  // How every cabinet of the package is compressed.
  Compression compression;
};

struct BuiltPackage {
  std::vector<uint8_t> bytes;  // empty when they went to a sink
  int64_t size = 0;            // the setup file's bytes
  std::string script;  // the script as stored in the configuration cabinet
  int64_t integrityOffset = 0;  // where the integrity block (with its filler) starts
  int64_t configOffset = 0;
  int64_t configSize = 0;
};

// The payload cabinets are made on all of the machine's cores and laid out
// in key order: the bytes do not depend on the number of cores.
// FilesCount becomes the highest decimal [Files] key + 1; FilesSize the payload
// bytes plus KWUninstall.exe (Uninstall=1) and KWUpdater.exe (Updater=1).
// [Setup] Checksums=1 says that the file carries the integrity block.
// When engine + payload + block + configuration would put the trailer below
// offset 400000, zero filler at the block's start fills the gap.
std::optional<BuiltPackage> BuildPackage(const PackageInput& input, std::string* error = nullptr);
// The same, with the setup file's bytes handed to `sink` in order as they
// are made instead of kept: a payload cabinet as soon as it and those before
// it are done. Input refused before packing writes nothing; a later failure
// leaves what was written.
std::optional<BuiltPackage> BuildPackage(const PackageInput& input, const ByteSink& sink, std::string* error = nullptr);

// The 13-byte trailer for a configuration cabinet of `configSize` bytes.
std::string MakeTrailer(int64_t configSize);

}  // namespace kw::pack
