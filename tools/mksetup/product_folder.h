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

// nullopt with an `error` naming the problem: a missing folder, engine or
// script; or one line per [Files] problem (a malformed or wildcard record
// that matches nothing, a size field that is not a number, a record without
// its file), each starting "<script>:<line>: ". Wildcard records are
// expanded (see ExpandFilesRecords); the script is the one to pack.
std::optional<PackageInput> ReadProductFolder(const std::filesystem::path& productDir,
                                              const std::filesystem::path& engine, std::string* error);

// A script that asks for an uninstaller (Uninstall not 0) gets `uninstaller`
// as KWUninstall.exe when the product folder brings none of its own. Adds
// nothing when that file does not exist; false (with `error`) when it
// exists but cannot be read.
bool AddDefaultUninstaller(PackageInput& input, const std::filesystem::path& uninstaller, std::string* error);

// What keeps the setup file from working, one line each: no language file
// or picture (the engine stops as corrupt at start-up), an empty
// InstallationPath while records install under <InstallDir> (their targets
// would be no full paths: the file stage ends as a damaged setup), an empty
// GUID where the Add/Remove Programs entry is written (it would land in
// the Uninstall key itself). mksetup refuses such a folder unless asked.
std::vector<std::string> IncompleteProductProblems(const PackageInput& input);

// What the setup will miss without failing: no uninstaller to install.
std::vector<std::string> ProductFolderWarnings(const PackageInput& input);

}  // namespace kw::pack
