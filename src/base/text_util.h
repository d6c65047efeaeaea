// Text helpers in the engine's terms: ANSI text, letter case compared the
// way the system compares ASCII names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

std::string ToUpper(std::string text);
// ASCII letters without regard to case, every other byte as it stands (as
// the profile functions compare section and key names).
bool EqualsNoCase(const std::string& a, const std::string& b);
// Position of `needle` in `text` ignoring letter case, or npos.
size_t FindNoCase(const std::string& text, const std::string& needle, size_t from = 0);
bool ContainsNoCase(const std::string& text, const std::string& needle);
// Replaces every occurrence of `from` (ignoring letter case) with `to`; the
// replacement text is not searched again.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to);
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);
std::string Trim(const std::string& text);  // blanks and control characters, as the class library trims
std::string WithoutTrailingBackslash(const std::string& path);
// The folder of a path: "C:\x" gives "C:\", "C:\" gives "C:\", "C:\a\b" gives "C:\a".
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);  // text after the last "\" (or ":")
std::string FileExtensionOf(const std::string& path);  // ".ext", or empty
std::string JoinPath(const std::string& folder, const std::string& name);
// "X:\..." or "\\server\share...": a path that names the same place whatever
// the current folder; "Tool.exe", "Games\Tool.exe" and "C:Tool.exe" do not.
bool IsFullPath(const std::string& path);
// A folder whose files have full paths: a full path or a bare drive ("C:").
bool IsFullFolder(const std::string& folder);

// Integer text as the engine reads it: optional blanks and sign, decimal
// digits, or hexadecimal after "$" or "0x"/"0X". Overflow of a signed 32-bit
// value is not a number.
std::optional<int32_t> ParseInteger(const std::string& text);

// Decimal text of `value` at least `width` characters wide, zeros after the
// sign (printf's "%0*d").
std::string ZeroPadded(int64_t value, int width);

}  // namespace kw
