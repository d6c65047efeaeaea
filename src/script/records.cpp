/*
 * Splits list-section records into fields and reads those records from the setup script.
 * FilesRecordCount bounds the [Files] keys that ReadFilesRecord is called for.
 */
#include "script/records.h"

#include <algorithm>

#include "base/profile_text.h"
#include "base/text_util.h"
#include "script/setup_keys.h"

namespace kw {

std::vector<std::string> SplitRecord(const std::string& record, const std::string& separator) {
  // Turning separators into line breaks means the record's own line breaks
  // also cut fields; a string list drops only the text after the last break
  // when it is empty.
  const std::string lines = ReplaceAll(record, separator, "\r\n");
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < lines.size()) {
    size_t end = lines.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      fields.push_back(lines.substr(pos));
      break;
    }
    fields.push_back(lines.substr(pos, end - pos));
    // CR LF counts as a single break, a lone CR or LF as one break each. The loop stops when pos
    // reaches the end, so "a*?*?b*?" gives "a", "" and "b".
    pos = end + ((lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n') ? 2 : 1);
  }
  return fields;
}

std::vector<std::string> ReadListRecords(const IniDocument& script, const std::string& section) {
  std::vector<std::string> records;
  for (const std::string& key : script.ReadKeys(section)) records.push_back(script.ReadString(section, key));
  return records;
}

std::optional<std::string> ReadFilesRecord(const IniDocument& script, int index) {
  std::string record = script.ReadString("Files", std::to_string(index));
  if (record.empty()) return std::nullopt;
  return record;
}

bool IsYes(const std::string& field) { return ToUpper(field) == "YES"; }

int FilesRecordCount(const IniDocument& script) {
  constexpr size_t kLongestKey = 10;
  int last = -1;
  size_t used = 1;
  for (const std::string& key : script.ReadKeys("Files")) {
    // Estimates the key-listing buffer: each name plus its terminator, plus one final terminator.
    used += key.size() + 1;
    const std::optional<int32_t> number = ParseInteger(key);
    // Only canonical non-negative numbers count: "007" and "-1" are ignored.
    if (number && *number >= 0 && std::to_string(*number) == key) last = std::max(last, *number);
  }
  const int32_t filesCount = ReadSetup(script, setup_key::FilesCount);
  // If another key of up to ten characters might not have fitted, the listing may have been cut,
  // so FilesCount decides alone.
  if (used + kLongestKey + 1 > kProfileListBuffer) return filesCount;
  // FilesCount 5 with keys 0 to 2 gives 3; with no numeric keys, last stays -1 and the result is
  // 0.
  return std::min(filesCount, last + 1);
}

}  // namespace kw
