// The setup script as text that the packer edits in place: a few values are
// replaced or added, every other line (comments, order, spelling, line ends)
// stays as the author wrote it. It is read and edited by exactly the rules
// the engine reads it with (ProfileText), so that every value the packer
// writes lands where the engine looks for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/profile_text.h"

namespace kw::pack {

class ScriptText : public ProfileText {
 public:
  using ProfileText::ProfileText;

  // Key names of a section in file order, each once (its first spelling):
  // the engine only ever reads the first key of a name. Not cut at the
  // listing buffer's end: where a listing is cut, the engine reads [Files]
  // records by name up to FilesCount, so the packer must see every one.
  std::vector<std::string> Keys(const std::string& section) const;
  void SetValue(const std::string& section, const std::string& key, const std::string& value) {
    WriteString(section, key, value);
  }
};

// Why the packer cannot place its values into the script so that the engine
// finds them where the author meant them, or nullopt: a line that looks like
// a section header but opens none, a header whose name runs on past its
// first "]", or [Setup] or [Files] written twice (the engine reads the first).
std::optional<std::string> ScriptLayoutProblem(const ScriptText& script);

// Splits a [Files] record at every "?", keeping every field (also empty ones).
std::vector<std::string> SplitFields(const std::string& record);
std::string JoinFields(const std::vector<std::string>& fields);

}  // namespace kw::pack
