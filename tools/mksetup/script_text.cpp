#include "mksetup/script_text.h"

#include "script/text_util.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace kw::pack {

namespace {

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::optional<std::string> SectionName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  const size_t close = t.find(']');
  return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key of a value line; nullopt for blank lines, comments and sections.
std::optional<std::string> KeyName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

std::string Unquote(std::string value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

ScriptText::ScriptText(const std::string& text) {
  size_t start = 0;
  bool sawCrLf = false, sawLf = false;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    Line line;
    if (lf == std::string::npos) {
      line.text = text.substr(start);
      start = text.size();
    } else {
      size_t end = lf;
      if (end > start && text[end - 1] == '\r') {
        --end;
        line.ending = "\r\n";
        sawCrLf = true;
      } else {
        line.ending = "\n";
        sawLf = true;
      }
      line.text = text.substr(start, end - start);
      start = lf + 1;
    }
    lines_.push_back(std::move(line));
  }
  if (!sawCrLf && sawLf) newline_ = "\n";
}

std::vector<std::string> ScriptText::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  bool inSection = false;
  for (const Line& line : lines_) {
    if (auto name = SectionName(line.text)) {
      inSection = EqualsNoCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto key = KeyName(line.text)) {
      const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsNoCase(k, *key); });
      if (!seen) keys.push_back(*key);
    }
  }
  return keys;
}

std::optional<size_t> ScriptText::FindKeyLine(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i].text)) {
      inSection = EqualsNoCase(*name, section);
      continue;
    }
    if (inSection) {
      if (auto k = KeyName(lines_[i].text); k && EqualsNoCase(*k, key)) return i;
    }
  }
  return std::nullopt;
}

std::optional<size_t> ScriptText::SectionEnd(const std::string& section) const {
  std::optional<size_t> end;
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i].text)) {
      inSection = EqualsNoCase(*name, section);
      // A section may be written in several pieces; keys go after its first.
      if (inSection && end) return end;
      if (inSection) end = i + 1;
      continue;
    }
    if (inSection && !Trim(lines_[i].text).empty()) end = i + 1;
  }
  return end;
}

std::optional<std::string> ScriptText::Value(const std::string& section, const std::string& key) const {
  const std::optional<size_t> i = FindKeyLine(section, key);
  if (!i) return std::nullopt;
  const std::string& text = lines_[*i].text;
  return Unquote(text.substr(text.find('=') + 1));
}

void ScriptText::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  if (const std::optional<size_t> i = FindKeyLine(section, key)) {
    std::string& text = lines_[*i].text;
    text = Trim(text.substr(0, text.find('='))) + "=" + value;
    return;
  }
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newline_;
  if (const std::optional<size_t> end = SectionEnd(section)) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*end), Line{key + "=" + value, newline_});
    return;
  }
  lines_.push_back(Line{"[" + section + "]", newline_});
  lines_.push_back(Line{key + "=" + value, newline_});
}

std::string ScriptText::Text() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + line.ending;
  return text;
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
