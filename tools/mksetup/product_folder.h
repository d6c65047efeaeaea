// Reads a product folder (the layout mksetup --help documents) into the
// input of BuildPackage.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mksetup/package_writer.h"

namespace kw::pack {

// The payload file of a [Files] target, relative to the product folder:
// <InstallDir>\a\b -> files/a/b, <Name>\a\b -> files/<Name>/a/b; nullopt for
// a target that starts with no placeholder.
std::optional<std::filesystem::path> PayloadSource(const std::string& target);

// A modification time as packed DOS date and time, read as UTC.
void ToDosDateTime(std::time_t mtime, uint16_t& dosDate, uint16_t& dosTime);

// nullopt with a one-line `error` naming the problem: a missing folder,
// engine or script, a malformed [Files] record, a record without its file.
std::optional<PackageInput> ReadProductFolder(const std::filesystem::path& productDir,
                                              const std::filesystem::path& engine, std::string* error);

// A script that asks for an uninstaller (Uninstall not 0) gets `uninstaller`
// as KWUninstall.exe when the product folder brings none of its own. Adds
// nothing when that file does not exist; false (with `error`) when it
// exists but cannot be read.
bool AddDefaultUninstaller(PackageInput& input, const std::filesystem::path& uninstaller, std::string* error);

// Things the engine will refuse at start-up (no language file, no pictures)
// or miss later (no uninstaller); packing goes on, tests build such setups.
std::vector<std::string> ProductFolderWarnings(const PackageInput& input);

}  // namespace kw::pack
