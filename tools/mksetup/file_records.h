// The [Files] records of a product folder's script as they will be packed:
// wildcard records expanded into one ordinary record per matching payload
// file, every record with the script line it was written on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "mksetup/script_text.h"

namespace kw::pack {

struct FilesRecord {
  int key = 0;       // the [Files] key in the packed script
  std::string text;  // the record as packed (size field still as written)
  size_t line = 0;   // the line of kwsetup.ini it comes from
};

// A target whose last component holds "*": "<InstallDir>\docs\*.txt" takes
// the files directly in files/docs whose names match (ASCII letters without
// regard to case), "<InstallDir>\docs\**" every file below files/docs,
// sub-folders included.
bool IsWildcardTarget(const std::string& target);

// "*" stands for any run of characters (also none); letters compare
// without regard to case, as file names do on the installing system.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The [Files] records in the order the engine reads them. A script without
// wildcard records keeps its keys and texts as written (empty records
// included). With one, every non-empty record is numbered anew from 0 in
// key order, each wildcard replaced in place by its matches in the order of
// their relative paths (folder by folder, names in byte order); a match
// whose target is also the target of an explicit record (letters without
// regard to case), or of an earlier wildcard, is left out, so that the
// explicit record decides mode, uninstall field and position. Problems (a
// wildcard that matches nothing, a matched name no target can hold) go to
// `problems`, one line each, naming `scriptName` and the line; so do keys
// that are not the numbers the engine reads. When there is a wildcard, the
// [Files] keys of `script` are replaced by the records returned (comment
// lines stay).
std::vector<FilesRecord> ExpandFilesRecords(ScriptText& script, const std::filesystem::path& productDir,
                                            const std::string& scriptName, std::vector<std::string>& problems);

}  // namespace kw::pack
