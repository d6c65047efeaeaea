// Records of the list sections: split into fields, and the key order rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ini_document.h"

namespace kw {

inline constexpr const char* kFieldSeparator = "*?";      // every list section but [Files]
inline constexpr const char* kFilesFieldSeparator = "?";  // [Files]

// Splits a record by turning every separator into a line break and cutting the
// result into lines: empty fields in the middle stay, an empty last field is
// lost, and an empty record has no fields.
std::vector<std::string> SplitRecord(const std::string& record, const std::string& separator = kFieldSeparator);

// The records of a list section, one per key, in the order the keys stand
// in the file (key names themselves carry no meaning).
std::vector<std::string> ReadListRecords(const IniDocument& script, const std::string& section);

// The [Files] record of key number `index` (0 to FilesCount - 1); nullopt
// when that key is missing or empty, which skips it.
std::optional<std::string> ReadFilesRecord(const IniDocument& script, int index);

// How many [Files] keys (0, 1, ...) the file stage visits: FilesCount, but
// no further than the last key there is. A key listing that may have been
// cut at its buffer's end cannot tell, and then FilesCount alone decides.
int FilesRecordCount(const IniDocument& script);

// True when a flag field says yes ("YES" after upper-casing).
bool IsYes(const std::string& field);

}  // namespace kw
