/*
 * Turns each line kind of the uninstall data into its text and parses it back. Fields are joined
 * with kFieldSeparator and split with SplitRecord. A parser returns nullopt for a line that names
 * nothing, so the reader can pass over that line.
 */
#include "script/uninstall_format.h"

#include <vector>

#include "base/text_util.h"
#include "platform/registry_paths.h"
#include "script/records.h"

namespace kw::uninstall_data {

std::string FormatLine(const RegistryKeyLine& line) { return std::string(LongRootName(line.root)) + "\\" + line.key; }

std::optional<RegistryKeyLine> ParseRegistryKeyLine(const std::string& text) {
  if (text.find('\\') == std::string::npos) return std::nullopt;
  RegistryPath path = SplitRegistryPath(text);
  while (!path.key.empty() && path.key.back() == '\\') path.key.pop_back();
  if (path.key.empty()) return std::nullopt;
  return RegistryKeyLine{path.root.root, path.key};
}

std::string FormatLine(const RegistryValueLine& line) { return line.key + kFieldSeparator + line.name; }

std::optional<RegistryValueLine> ParseRegistryValueLine(const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.empty()) return std::nullopt;
  // A line without a separator is read as a key with an empty name, which is the key's default
  // value.
  return RegistryValueLine{fields[0], fields.size() > 1 ? fields[1] : ""};
}

std::string FormatLine(const IniValueLine& line) {
  return line.file + kFieldSeparator + line.section + kFieldSeparator + line.key;
}

std::optional<IniValueLine> ParseIniValueLine(const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != 3) return std::nullopt;
  return IniValueLine{fields[0], fields[1], fields[2]};
}

std::string FormatLine(const EnvironmentLine& line) {
  // Each enum value is its letter, so the line starts with 'U', 'W' or 'D'.
  std::string text(1, static_cast<char>(line.change));
  text += line.name;
  // A Created line has no text field, and parsing it gives empty text.
  if (line.change != EnvironmentLine::Change::Created) text += kFieldSeparator + line.text;
  return text;
}

std::optional<EnvironmentLine> ParseEnvironmentLine(const std::string& text) {
  if (text.size() < 2) return std::nullopt;
  EnvironmentLine line;
  // Only the first character is upper-cased, so "u" reads as AddedPart. The size check guarantees
  // at least one character of name after it.
  switch (ToUpper(text.substr(0, 1))[0]) {
    case 'U':
      line.change = EnvironmentLine::Change::AddedPart;
      break;
    case 'W':
      line.change = EnvironmentLine::Change::OldValue;
      break;
    case 'D':
      line.change = EnvironmentLine::Change::Created;
      break;
    default:
      return std::nullopt;
  }
  const std::vector<std::string> fields = SplitRecord(text.substr(1));
  if (fields.empty() || fields[0].empty()) return std::nullopt;
  line.name = fields[0];
  // A line with no text field leaves the text empty.
  line.text = fields.size() > 1 ? fields[1] : "";
  return line;
}

std::string FormatLine(const CommandLine& line) {
  return line.program + kFieldSeparator + line.parameters + kFieldSeparator + line.show + kFieldSeparator + line.wait;
}

std::optional<CommandLine> ParseCommandLine(const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.empty() || fields[0].empty()) return std::nullopt;
  // Missing trailing fields become empty strings, so a line holding only the program still parses.
  const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  return CommandLine{fields[0], field(1), field(2), field(3)};
}

}  // namespace kw::uninstall_data
