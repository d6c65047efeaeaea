// The setup script as text that the packer edits in place: a few values are
// replaced or added, every other line (comments, order, spelling, line ends)
// stays as the author wrote it. Lookups follow the profile-file rules the
// engine reads with: names ignore letter case, values are trimmed and lose
// one pair of enclosing quotes, the first of two equal keys wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kw::pack {

class ScriptText {
 public:
  explicit ScriptText(const std::string& text);

  // Key names of a section in file order (first spelling of each).
  std::vector<std::string> Keys(const std::string& section) const;
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  // Replaces the value of an existing key, or appends the key to its section
  // (creating the section at the end when missing).
  void SetValue(const std::string& section, const std::string& key, const std::string& value);

  std::string Text() const;

 private:
  struct Line {
    std::string text;
    std::string ending;  // "\r\n", "\n" or "" for a last line without one
  };
  std::optional<size_t> FindKeyLine(const std::string& section, const std::string& key) const;
  // Index just after the last non-blank line of the section, or nullopt.
  std::optional<size_t> SectionEnd(const std::string& section) const;

  std::vector<Line> lines_;
  std::string newline_ = "\r\n";
};

// Splits a [Files] record at every "?", keeping every field (also empty ones).
std::vector<std::string> SplitFields(const std::string& record);
std::string JoinFields(const std::vector<std::string>& fields);

}  // namespace kw::pack
