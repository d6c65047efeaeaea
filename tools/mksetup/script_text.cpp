/*
 * Adds to the engine's profile reader what the packer needs: a case-insensitive list of keys in
 * their first spelling, a check that refuses scripts whose layout would put the packer's values
 * where the engine does not read them, and the split and join of [Files] records at "?".
 */
#include "mksetup/script_text.h"

#include <algorithm>

#include "base/text_util.h"

namespace kw::pack {

namespace {

constexpr const char* kSectionsWrittenTo[] = {"Setup", "Files"};

}  // namespace

// A key is kept only when no earlier key matches it ignoring case, so "Name" followed by "NAME"
// yields just "Name".
std::vector<std::string> ScriptText::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  for (const std::string& key : ProfileText::Keys(section, kUnlimitedList)) {
    const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsNoCase(k, key); });
    if (!seen) keys.push_back(key);
  }
  return keys;
}

// The checks run in a fixed order, and only the first problem found is returned.
std::optional<std::string> ScriptLayoutProblem(const ScriptText& script) {
  if (const std::vector<std::string> lines = script.BrokenHeaders(); !lines.empty()) {
    return "line \"" + lines.front() + "\" has no \"]\": the setup reads it as a key, not as a section";
  }
  if (const std::vector<std::string> lines = script.HeadersWithTrailingText(); !lines.empty()) {
    return "section header \"" + lines.front() +
           "\" has text after its \"]\": the setup reads the name up to the "
           "last \"]\"";
  }
  if (!script.ListsEveryKey("Files")) {
    return "[Files] has a line \"=...\" without a key name: the setup reads no record after it";
  }
  const std::vector<std::string> sections = script.Sections();
  // Only the two sections the packer writes to are checked for repeats; any other section may
  // appear twice.
  for (const char* name : kSectionsWrittenTo) {
    const auto count =
        std::count_if(sections.begin(), sections.end(), [&](const std::string& s) { return EqualsNoCase(s, name); });
    if (count > 1) {
      return std::string("section [") + name + "] appears " + std::to_string(count) +
             " times: the setup reads only the first";
    }
  }
  return std::nullopt;
}

std::vector<std::string> SplitFields(const std::string& record) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t q = record.find('?', start);
    fields.push_back(record.substr(start, q == std::string::npos ? std::string::npos : q - start));
    if (q == std::string::npos) return fields;
    start = q + 1;
  }
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string record;
  for (size_t i = 0; i < fields.size(); ++i) record += (i ? "?" : "") + fields[i];
  return record;
}

}  // namespace kw::pack
