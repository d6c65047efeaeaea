#include "platform/fake/fake_profile.h"

#include <algorithm>

#include "script/text_util.h"

namespace kw::fake {

namespace {

// The blanks the profile functions strip: white space, CR and the old
// end-of-file mark ^Z.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1a;
}

std::string TrimBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A value as the engine's 2048-byte buffer receives it: one pair of
// enclosing quotes removed, then cut to 2047 characters.
std::string CopyEntry(const std::string& value) {
  std::string text = value;
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  if (text.size() > kProfileValueBuffer - 1) text.resize(kProfileValueBuffer - 1);
  return text;
}

}  // namespace

std::optional<std::string> FakeProfile::Load(const std::string& file) {
  auto in = files_.OpenRead(file);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const std::optional<size_t> n = in->Read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    bytes.append(buffer, *n);
  }
  return bytes;
}

FakeProfile::Document FakeProfile::Parse(const std::string& bytes) {
  Document doc;
  size_t pos = 0;
  // A UTF-8 byte-order mark is not part of the first line.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < bytes.size()) {
    // CR LF, LF and a lone CR all end a line.
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    Line line;
    line.text = bytes.substr(pos, end - pos);
    pos = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);

    const std::string body = TrimBlanks(line.text);
    if (body.empty()) {
      doc.lines.push_back(std::move(line));
      continue;
    }
    const size_t close = body.rfind(']');
    if (body.front() == '[' && close != std::string::npos) {
      line.kind = Line::Kind::Section;
      line.name = TrimBlanks(body.substr(1, close - 1));
    } else {
      line.kind = Line::Kind::Key;
      const size_t equals = body.find('=');
      if (equals == std::string::npos) {
        line.name = body;
      } else {
        line.name = TrimBlanks(body.substr(0, equals));
        line.value = TrimBlanks(body.substr(equals + 1));
      }
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::optional<std::pair<size_t, size_t>> FakeProfile::FindSection(const Document& doc,
                                                                  const std::string& name) {
  // The lines before the first header form a section without a name.
  size_t begin = 0;
  bool found = name.empty();
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    if (line.kind != Line::Kind::Section) continue;
    if (found) return std::make_pair(begin, i);
    if (EqualsNoCase(line.name, name)) {
      found = true;
      begin = i + 1;
    }
  }
  if (found) return std::make_pair(begin, doc.lines.size());
  return std::nullopt;
}

std::string FakeProfile::ReadString(const std::string& file, const std::string& section,
                                    const std::string& key, const std::string& defaultValue) {
  ++reads;
  std::string fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  if (key.empty()) return "";

  const std::optional<std::string> bytes = Load(file);
  if (!bytes) return CopyEntry(fallback);
  const Document doc = Parse(*bytes);
  const auto range = FindSection(doc, TrimBlanks(section));
  if (!range) return CopyEntry(fallback);
  const std::string wanted = TrimBlanks(key);
  for (size_t i = range->first; i < range->second; ++i) {
    const Line& line = doc.lines[i];
    if (line.kind != Line::Kind::Key || !EqualsNoCase(line.name, wanted)) continue;
    // The first line of that name decides, even when it has no "=".
    return CopyEntry(line.value ? *line.value : fallback);
  }
  return CopyEntry(fallback);
}

std::vector<std::string> FakeProfile::ReadKeys(const std::string& file, const std::string& section) {
  ++reads;
  std::vector<std::string> names;
  const std::optional<std::string> bytes = Load(file);
  if (!bytes) return names;
  const Document doc = Parse(*bytes);
  const auto range = FindSection(doc, section);
  if (!range) return names;
  size_t used = 1;  // the zero byte that ends the listing
  for (size_t i = range->first; i < range->second; ++i) {
    const Line& line = doc.lines[i];
    if (line.kind != Line::Kind::Key || !line.value) continue;
    // A line "=value" lists an empty name, which ends the listing for its reader.
    if (line.name.empty()) break;
    if (line.name.front() == ';') continue;
    if (used + line.name.size() + 1 > kProfileListBuffer) break;
    used += line.name.size() + 1;
    names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> FakeProfile::ReadSections(const std::string& file) {
  ++reads;
  std::vector<std::string> names;
  const std::optional<std::string> bytes = Load(file);
  if (!bytes) return names;
  for (const Line& line : Parse(*bytes).lines) {
    if (line.kind == Line::Kind::Section && !line.name.empty()) names.push_back(line.name);
  }
  return names;
}

bool FakeProfile::WriteString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& value) {
  ++writes;
  const std::string sectionName = TrimBlanks(section);
  const std::string keyName = TrimBlanks(key);
  if (sectionName.empty() || keyName.empty()) return false;
  size_t first = 0;
  while (first < value.size() && IsBlank(value[first])) ++first;
  const std::string newLine = keyName + "=" + value.substr(first);

  Document doc = Parse(Load(file).value_or(""));
  if (const auto range = FindSection(doc, sectionName)) {
    size_t insertAt = range->first;
    bool replaced = false;
    for (size_t i = range->first; i < range->second; ++i) {
      Line& line = doc.lines[i];
      if (line.kind == Line::Kind::Key && EqualsNoCase(line.name, keyName)) {
        line.text = newLine;
        replaced = true;
        break;
      }
      if (!TrimBlanks(line.text).empty()) insertAt = i + 1;
    }
    if (!replaced)
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       Line{Line::Kind::Key, newLine, keyName, value});
  } else {
    if (!doc.lines.empty() && !TrimBlanks(doc.lines.back().text).empty()) doc.lines.push_back(Line{});
    doc.lines.push_back(Line{Line::Kind::Section, "[" + sectionName + "]", sectionName, std::nullopt});
    doc.lines.push_back(Line{Line::Kind::Key, newLine, keyName, value});
  }

  std::string text;
  for (const Line& line : doc.lines) text += line.text + "\r\n";
  auto out = files_.CreateForWrite(file);
  if (!out) return false;
  if (!out->Write(text.data(), text.size())) return false;
  return out->Close();
}

}  // namespace kw::fake
