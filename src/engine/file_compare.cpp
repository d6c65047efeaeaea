/*
 * Decides whether a new copy of a file should replace an existing one. Each file's fixed version
 * is turned into "a.b.c.d" text, and the two texts are compared part by part as numbers. When
 * either text is missing or malformed, or the versions are equal, the last write times decide
 * instead. Those times are packed into one sortable integer and cut to even seconds.
 */
#include "engine/file_compare.h"

#include <optional>
#include <vector>

#include "platform/ini_document.h"

namespace kw {

namespace {

// The year range a packed DOS date can hold; a time outside it counts as unknown.
constexpr int kDosFirstYear = 1980, kDosLastYear = 2107;

std::vector<std::string> SplitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t dot = text.find('.', begin);
    // For the last part, npos keeps the rest of the text; an empty text gives one empty part, so a
    // file without a version never reaches four parts.
    parts.push_back(text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (dot == std::string::npos) break;
    begin = dot + 1;
  }
  return parts;
}

// The versions' verdict: true or false when a part differs, nullopt when they
// do not decide.
std::optional<bool> CompareVersions(const std::string& newVersion, const std::string& oldVersion) {
  const std::vector<std::string> a = SplitAtDots(newVersion);
  const std::vector<std::string> b = SplitAtDots(oldVersion);
  if (a.size() != 4 || b.size() != 4) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int32_t> x = ParseInteger(a[i]);
    const std::optional<int32_t> y = ParseInteger(b[i]);
    if (!x || !y) return std::nullopt;
    if (*x != *y) return *x > *y;
  }
  return std::nullopt;
}

}  // namespace

std::string FileVersionText(TForm1& form, const std::string& path) {
  const auto version = form.os.files.FileVersion(path);
  if (!version) return "";
  return std::to_string((*version)[0]) + "." + std::to_string((*version)[1]) + "." +
         std::to_string((*version)[2]) + "." + std::to_string((*version)[3]);
}

int64_t FileModifiedTime(TForm1& form, const std::string& path) {
  const std::optional<LocalDateTime> t = form.os.files.LastWriteTime(path);
  if (!t || t->year < kDosFirstYear || t->year > kDosLastYear) return 0;
  // Cut down to an even second, as in a DOS time: second 37 becomes 36.
  const int evenSecond = t->second - t->second % 2;
  // Each field after the year takes two decimal digits, so a larger number is always a later time.
  return ((((static_cast<int64_t>(t->year) * 100 + t->month) * 100 + t->day) * 100 + t->hour) * 100 +
          t->minute) * 100 + evenSecond;
}

bool IsNewerFile(TForm1& form, const std::string& newFile, const std::string& existingFile) {
  if (const std::optional<bool> byVersion =
          CompareVersions(FileVersionText(form, newFile), FileVersionText(form, existingFile))) {
    return *byVersion;
  }
  // An unknown time counts as 0: a readable new file beats an unreadable existing one, and two
  // unknown times give false.
  return FileModifiedTime(form, newFile) > FileModifiedTime(form, existingFile);
}

}  // namespace kw
