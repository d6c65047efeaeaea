// Records of the list sections: split into fields, and the key order rules.
#pragma once

#include <string>
#include <vector>

namespace kw {

inline constexpr const char* kFieldSeparator = "*?";      // every list section but [Files]
inline constexpr const char* kFilesFieldSeparator = "?";  // [Files]

// Splits a record by turning every separator into a line break and cutting the
// result into lines: empty fields in the middle stay, an empty last field is
// lost, and an empty record has no fields.
std::vector<std::string> SplitRecord(const std::string& record, const std::string& separator = kFieldSeparator);

// True when a flag field says yes ("YES" after upper-casing).
bool IsYes(const std::string& field);

}  // namespace kw
