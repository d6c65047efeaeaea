#include "base/text_util.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kw {

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameLetter(char a, char b) { return UpperAscii(a) == UpperAscii(b); }
}  // namespace

std::string ToUpper(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

// The comparisons without case work letter by letter, without upper-case
// copies: names are compared thousands of times while the uninstall data
// grows, and every placeholder is looked for in every expanded text.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

size_t FindNoCase(const std::string& text, const std::string& needle, size_t from) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string::npos;
  const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                               needle.end(), SameLetter);
  return hit == text.end() && !needle.empty() ? std::string::npos : static_cast<size_t>(hit - text.begin());
}

bool ContainsNoCase(const std::string& text, const std::string& needle) {
  return FindNoCase(text, needle) != std::string::npos;
}

namespace {
// Replaces in `text` every place where `from` is found in `searched`, which
// is `text` itself or a copy of the same length in another case.
std::string ReplaceFound(const std::string& text, const std::string& searched, const std::string& from,
                         const std::string& to) {
  if (from.empty()) return text;
  std::string result;
  size_t pos = 0;
  for (;;) {
    const size_t hit = searched.find(from, pos);
    if (hit == std::string::npos) break;
    result.append(text, pos, hit - pos);
    result += to;
    pos = hit + from.size();
  }
  result.append(text, pos, std::string::npos);
  return result;
}
}  // namespace

std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to) {
  return ReplaceFound(text, ToUpper(text), ToUpper(from), to);
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  return ReplaceFound(text, text, from, to);
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string WithoutTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\:");
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash + 1);
  // Keep the backslash only for a drive root ("C:\") or a bare "\".
  if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':' &&
      folder != "\\\\") {
    folder.pop_back();
  }
  return folder;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

bool IsFullPath(const std::string& path) {
  const bool drive =
      path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
  const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  return drive || share;
}

bool IsFullFolder(const std::string& folder) { return IsFullPath(JoinPath(folder, "x")); }

std::optional<int32_t> ParseInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Hexadecimal may use all 32 bits (0xFFFFFFFF is -1); decimal must fit.
    const int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    if (value > limit) return std::nullopt;
  }
  // The sign applies to the 32 bits, wrapping as the class library's reader
  // does: "-$80000000" is the lowest value, not an overflow.
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

std::string ZeroPadded(int64_t value, int width) {
  const bool negative = value < 0;
  // The magnitude as unsigned, so that the smallest value has one too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const size_t wanted = width > 0 ? static_cast<size_t>(width) - (negative ? 1 : 0) : 0;
  if (digits.size() < wanted) digits.insert(0, wanted - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace kw
