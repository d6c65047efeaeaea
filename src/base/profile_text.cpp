/*
 * Parses INI bytes into one Line record per text line, each tagged as section header, key or other
 * (blank), and answers reads and edits on that list. FindSection turns a section name into a range
 * of lines, which reads, listings and edits all search. FindKeyLine scans that range for the first
 * few reads after a change and then builds a hash index of every key, shared by copies. Every edit
 * calls Changed first, which resets the read count and drops the index. Text and TextWithCrLf
 * rebuild the file from each line's text and break.
 */
#include "base/profile_text.h"

#include <algorithm>

#include "base/text_util.h"

namespace kw {

namespace {

// The blanks the profile functions strip: white space, CR and the old
// end-of-file mark ^Z.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1a; }

// A text of blanks only yields an empty string.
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
  // Only matching quotes at both ends go: "'a'" gives a, while "a' and a lone quote stay as they
  // are.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  // A 3000-character value comes back as its first 2047, leaving room for the buffer's closing
  // zero.
  if (text.size() > kProfileValueBuffer - 1) text.resize(kProfileValueBuffer - 1);
  return text;
}

}  // namespace

ProfileText::ProfileText(const std::string& bytes) {
  size_t pos = 0;
  // A UTF-8 byte-order mark is skipped so that it never becomes part of the first line's text.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  bool sawCrLf = false, sawOther = false;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    Line line;
    if (end == std::string::npos) {
      end = bytes.size();
    } else {
      // For "a\r\nb\rc" the endings are "\r\n", "\r" and "" (the last line has no break).
      line.ending = bytes.compare(end, 2, "\r\n") == 0 ? "\r\n" : bytes.substr(end, 1);
      (line.ending == "\r\n" ? sawCrLf : sawOther) = true;
    }
    line.text = bytes.substr(pos, end - pos);
    pos = end + line.ending.size();

    const std::string body = TrimBlanks(line.text);
    // A header needs "[" first and some "]": "[a]b]" is named a]b, while "[a" becomes a key line
    // without a value.
    const size_t close = body.rfind(']');
    if (body.empty()) {
      line.kind = Line::Kind::Other;
    } else if (body.front() == '[' && close != std::string::npos) {
      line.kind = Line::Kind::Section;
      line.name = TrimBlanks(body.substr(1, close - 1));
    } else {
      line.kind = Line::Kind::Key;
      const size_t equals = body.find('=');
      if (equals == std::string::npos) {
        // A line without "=" is a key whose name is the whole trimmed line and which has no value.
        line.name = body;
      } else {
        line.name = TrimBlanks(body.substr(0, equals));
        line.value = TrimBlanks(body.substr(equals + 1));
      }
    }
    lines_.push_back(std::move(line));
  }
  // Added lines use LF only when the file had some break but never CR LF; a file with no break at
  // all keeps CR LF.
  if (!sawCrLf && sawOther) newline_ = "\n";
}

// An empty name matches the lines before the first header, or the whole file when there is none; a
// range always ends at the next header of any name.
std::optional<std::pair<size_t, size_t>> ProfileText::FindSection(const std::string& name) const {
  size_t begin = 0;
  bool found = name.empty();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind != Line::Kind::Section) continue;
    if (found) return std::make_pair(begin, i);
    if (EqualsNoCase(line.name, name)) {
      found = true;
      begin = i + 1;
    }
  }
  if (found) return std::make_pair(begin, lines_.size());
  return std::nullopt;
}

namespace {

// Section and key names as EqualsNoCase sees them, joined by a line break,
// which no name holds.
std::string IndexName(const std::string& section, const std::string& key) {
  return ToUpper(section) + '\n' + ToUpper(key);
}

}  // namespace

// Const so that const readers' members can be reset; every edit calls it before touching lines_.
void ProfileText::Changed() const {
  readsSinceChange_ = 0;
  index_.reset();
}

size_t ProfileText::FindKeyLine(const std::string& section, const std::string& key) const {
  // The first eight reads after a change scan; the ninth builds the index, so alternating writes
  // and reads never pay for building it.
  if (readsSinceChange_ < kReadsBeforeIndex) {
    ++readsSinceChange_;
    const auto range = FindSection(section);
    if (!range) return lines_.size();
    for (size_t i = range->first; i < range->second; ++i) {
      if (lines_[i].kind == Line::Kind::Key && EqualsNoCase(lines_[i].name, key)) return i;
    }
    return lines_.size();
  }
  if (!index_) {
    // One pass: the lines before the first header form the section "",
    // a later section of a name already seen is never read, and the first
    // key of a name in a section wins.
    auto index = std::make_shared<std::unordered_map<std::string, size_t>>();
    std::unordered_map<std::string, bool> seen;
    std::string current;
    bool read = seen.emplace(IndexName("", ""), true).second;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.kind == Line::Kind::Section) {
        current = line.name;
        // A repeated name such as [A] after [a], or a header [] after the unnamed block, is not
        // read, matching FindSection's first-section rule.
        read = seen.emplace(IndexName(current, ""), true).second;
      } else if (line.kind == Line::Kind::Key && read) {
        // emplace keeps the first key of a name; key lines without "=" are indexed too, as the
        // scan finds them.
        index->emplace(IndexName(current, line.name), i);
      }
    }
    // Stored as a pointer to a const map so copies can share it; a change in one copy resets only
    // its own pointer.
    index_ = std::move(index);
  }
  const auto found = index_->find(IndexName(section, key));
  return found == index_->end() ? lines_.size() : found->second;
}

std::optional<std::string> ProfileText::Value(const std::string& section, const std::string& key) const {
  const std::string wanted = TrimBlanks(key);
  if (wanted.empty()) return std::nullopt;
  const size_t at = FindKeyLine(TrimBlanks(section), wanted);
  if (at == lines_.size()) return std::nullopt;
  // The first line of that name decides, even when it has no "=".
  const Line& line = lines_[at];
  if (!line.value) return std::nullopt;
  return CopyEntry(*line.value);
}

size_t ProfileText::LineNumber(const std::string& section, const std::string& key) const {
  const std::string wanted = TrimBlanks(key);
  if (wanted.empty()) return 0;
  const size_t at = FindKeyLine(TrimBlanks(section), wanted);
  return at == lines_.size() ? 0 : at + 1;
}

std::string ProfileText::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  // Only a truly empty key returns ""; a key of blanks falls through to the default.
  if (key.empty()) return "";
  if (std::optional<std::string> value = Value(section, key)) return *value;
  std::string fallback = defaultValue;
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return CopyEntry(fallback);
}

std::vector<std::string> ProfileText::Keys(const std::string& section, size_t listBuffer) const {
  std::vector<std::string> names;
  const auto range = FindSection(section);
  if (!range) return names;
  // Each name costs its length plus one zero byte: with a buffer of 10, "abc" brings used to 5 and
  // "defg" to 10, after which nothing more fits.
  size_t used = 1;  // the zero byte that ends the listing
  for (size_t i = range->first; i < range->second; ++i) {
    const Line& line = lines_[i];
    if (line.kind != Line::Kind::Key || !line.value) continue;
    // A line "=value" lists an empty name, which ends the listing for its
    // reader.
    if (line.name.empty()) break;
    // Comment lines are skipped without taking buffer space.
    if (line.name.front() == ';') continue;
    if (used + line.name.size() + 1 > listBuffer) break;
    used += line.name.size() + 1;
    names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> ProfileText::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    // A header "[]" is left out.
    if (line.kind == Line::Kind::Section && !line.name.empty()) names.push_back(line.name);
  }
  return names;
}

bool ProfileText::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Changed();
  const std::string sectionName = TrimBlanks(section);
  const std::string keyName = TrimBlanks(key);
  if (sectionName.empty() || keyName.empty()) return false;
  size_t first = 0;
  while (first < value.size() && IsBlank(value[first])) ++first;
  const std::string newValue = value.substr(first);

  // A last line without a break gets one before anything follows it.
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newline_;
  if (const auto range = FindSection(sectionName)) {
    size_t insertAt = range->first;
    for (size_t i = range->first; i < range->second; ++i) {
      Line& line = lines_[i];
      if (line.kind == Line::Kind::Key && EqualsNoCase(line.name, keyName)) {
        // The line is rebuilt from the stored name, so "Key = old" becomes "Key=new" and loses its
        // spacing.
        line.text = line.name + "=" + newValue;
        line.value = newValue;
        return true;
      }
      // Only a blank line is of neither kind.
      if (line.kind != Line::Kind::Other) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  Line{Line::Kind::Key, keyName + "=" + newValue, newline_, keyName, newValue});
    return true;
  }
  // A missing section is appended at the end, header and key together.
  lines_.push_back(Line{Line::Kind::Section, "[" + sectionName + "]", newline_, sectionName, std::nullopt});
  lines_.push_back(Line{Line::Kind::Key, keyName + "=" + newValue, newline_, keyName, newValue});
  return true;
}

bool ProfileText::RemoveKey(const std::string& section, const std::string& key) {
  Changed();
  const std::string keyName = TrimBlanks(key);
  const auto range = FindSection(TrimBlanks(section));
  if (!range || keyName.empty()) return false;
  for (size_t i = range->first; i < range->second; ++i) {
    if (lines_[i].kind == Line::Kind::Key && EqualsNoCase(lines_[i].name, keyName)) {
      // Only the first key of that name goes; later duplicates stay.
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool ProfileText::ReplaceKeys(const std::string& section,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
  Changed();
  const auto range = FindSection(TrimBlanks(section));
  if (!range) return false;
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = newline_;
  // The section is rebuilt in a new list: lines before it, its kept lines, the new keys after the
  // last kept non-blank line, then everything after it.
  std::vector<Line> lines(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(range->first));
  size_t insertAt = lines.size();
  for (size_t i = range->first; i < range->second; ++i) {
    const Line& line = lines_[i];
    const bool comment = !line.name.empty() && line.name.front() == ';';
    // Key lines without "=" are dropped too, since they are keys; comment lines start with ";" and
    // are kept.
    if (line.kind == Line::Kind::Key && !comment) continue;
    lines.push_back(line);
    if (line.kind != Line::Kind::Other) insertAt = lines.size();
  }
  std::vector<Line> added;
  for (const auto& [key, value] : entries) {
    const std::string name = TrimBlanks(key);
    // Names are trimmed but values are stored as given, unlike WriteString.
    added.push_back(Line{Line::Kind::Key, name + "=" + value, newline_, name, value});
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
  lines.insert(lines.end(), lines_.begin() + static_cast<std::ptrdiff_t>(range->second), lines_.end());
  lines_ = std::move(lines);
  return true;
}

bool ProfileText::RemoveSection(const std::string& section) {
  Changed();
  const std::string sectionName = TrimBlanks(section);
  const auto range = FindSection(sectionName);
  // The unnamed leading block cannot be removed: an empty name is refused, and range->first - 1 is
  // always a real header line.
  if (!range || sectionName.empty()) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
  return true;
}

std::string ProfileText::Text() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + line.ending;
  return text;
}

std::string ProfileText::TextWithCrLf() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + "\r\n";
  return text;
}

std::vector<std::string> ProfileText::BrokenHeaders() const {
  std::vector<std::string> found;
  for (const Line& line : lines_) {
    if (line.kind != Line::Kind::Key) continue;
    const std::string body = TrimBlanks(line.text);
    // A key line's trimmed text is never empty (a blank line is Other), so front() has a character
    // to read.
    if (body.front() == '[') found.push_back(body);
  }
  return found;
}

bool ProfileText::ListsEveryKey(const std::string& section) const {
  const auto range = FindSection(section);
  if (!range) return true;
  size_t named = 0;
  for (size_t i = range->first; i < range->second; ++i) {
    const Line& line = lines_[i];
    // Counts the named lines with "=" that are not comments; the unlimited listing stops early at
    // a line "=value" and then comes out shorter.
    if (line.kind == Line::Kind::Key && line.value && !line.name.empty() && line.name.front() != ';') ++named;
  }
  return Keys(section, kUnlimitedList).size() == named;
}

std::vector<std::string> ProfileText::HeadersWithTrailingText() const {
  std::vector<std::string> found;
  for (const Line& line : lines_) {
    if (line.kind != Line::Kind::Section) continue;
    const std::string body = TrimBlanks(line.text);
    // Compares the first "]" with the end: for "[a]b]" the first "]" is at 2, so 3 differs from
    // the length 5 and the header is listed.
    if (body.find(']') + 1 != body.size()) found.push_back(body);
  }
  return found;
}

}  // namespace kw
