/*
 * Case-insensitive string helpers and Windows path splitting. ToUpper changes only ASCII letters
 * and keeps the length, so FindNoCase and ReplaceAllNoCase can search an upper-case copy and use
 * the positions they find in the original text. The path helpers treat both backslash and colon as
 * separators, so a drive prefix ends a folder.
 */
#include "script/text_util.h"

#include <cctype>

namespace kw {

std::string ToUpper(std::string text) {
  for (char& c : text) {
    // Bytes outside 'a' to 'z', including non-ASCII letters, stay as they are, so the copy always
    // has the input's length.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Letter by letter, without upper-case copies: names are compared
  // thousands of times while the uninstall data grows.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

size_t FindNoCase(const std::string& text, const std::string& needle, size_t from) {
  // A hit found in the upper-case copy is at the same position in `text`, because ToUpper never
  // changes the length.
  return ToUpper(text).find(ToUpper(needle), from);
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
    // The search goes on after the part just replaced, so text inside `to` is never searched. For
    // example, "aaa" with "aa" replaced by "b" gives "ba".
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
    // For example, "C:\dir\a.txt" gives "C:\dir" and "C:\a.txt" gives "C:\". A path whose only
    // backslashes are the two at its start keeps both.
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
  // Only the file name is searched, so a dot in a folder name does not count. The dot is kept, and
  // "a.tar.gz" gives ".gz".
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // This avoids a doubled backslash after a folder that already ends in one, such as "C:\".
  if (folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

}  // namespace kw
