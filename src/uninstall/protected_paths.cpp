/*
 * Decides which paths an uninstaller may not touch. Collect asks the system for its well-known and
 * environment folders and passes each to Add, which stores its normalised form. Refuses normalises
 * the asked path the same way and compares whole strings and backslash-bounded prefixes, so both
 * sides must go through Normalise for the matches to hold. Until Collect or Add has run, only
 * roots and paths Normalise rejects are refused.
 */
#include "uninstall/protected_paths.h"

#include "base/text_util.h"

namespace kw::uninstall {

namespace {

// Shell folder ids (CSIDL values) of folders that belong to the system or to
// a user, never to one product.
constexpr int kSystemFolderIds[] = {
    0x00, 0x02, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0b, 0x0d, 0x0e, 0x10, 0x13, 0x14, 0x15, 0x16,
    0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x35, 0x36, 0x37,
};
constexpr int kProfileFolderId = 0x28;  // CSIDL_PROFILE

constexpr const char* kFolderVariables[] = {
    "ProgramFiles",
    "ProgramFiles(x86)",
    "ProgramW6432",
    "CommonProgramFiles",
    "CommonProgramFiles(x86)",
    "CommonProgramW6432",
    "SystemRoot",
    "windir",
    "USERPROFILE",
    "ALLUSERSPROFILE",
    "PUBLIC",
    "ProgramData",
    "APPDATA",
    "LOCALAPPDATA",
    "TEMP",
    "TMP",
};

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsUnc(const std::string& normalised) { return normalised.rfind("\\\\", 0) == 0; }

// A drive ("C:") or a share ("\\SERVER\SHARE") or less.
bool IsRoot(const std::string& normalised) {
  // A share normalises to \\SERVER\SHARE, which splits into two parts, so two parts or fewer means
  // a share root or a bare server.
  if (IsUnc(normalised)) return Parts(normalised).size() <= 2;
  return normalised.size() <= 2;
}

bool IsInside(const std::string& folder, const std::string& path) {
  // True when path lies below folder: C:\A\B is inside C:\A, but C:\AB is not, because the
  // character right after the prefix must be a backslash.
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\';
}

}  // namespace

std::optional<std::string> ProtectedPaths::Normalise(const std::string& path) {
  std::string text = Trim(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string prefix;
  std::string rest;
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    if (text.size() > 2 && text[2] != '\\') return std::nullopt;  // "C:x" is relative to C:'s current folder
    prefix = text.substr(0, 2);
    rest = text.substr(2);
  } else if (text.rfind("\\\\", 0) == 0) {
    prefix = "\\";
    rest = text.substr(1);
  } else {
    return std::nullopt;
  }
  std::string result = prefix;
  for (const std::string& part : Parts(rest)) {
    // Trim makes a part such as " .. " count as a dot part too; wildcard characters are refused as
    // well.
    if (Trim(part) == "." || Trim(part) == ".." || part.find_first_of("?*") != std::string::npos) return std::nullopt;
    result += "\\" + part;
  }
  if (prefix == "\\" && result.size() < 3) return std::nullopt;
  return ToUpper(result);
}

void ProtectedPaths::Add(const std::string& folder, bool children) {
  const std::optional<std::string> normalised = Normalise(folder);
  if (!normalised) return;
  folders_.push_back(*normalised);
  if (children) childrenOf_.push_back(*normalised);
}

void ProtectedPaths::Collect(ISystem& system) {
  const std::string windows = system.WindowsFolder();
  Add(windows);
  Add(system.SystemFolder());
  Add(JoinPath(windows, "SysWOW64"));
  Add(JoinPath(windows, "Sysnative"));
  Add(system.TempPath());
  for (const int id : kSystemFolderIds) {
    if (const std::optional<std::string> folder = system.SpecialFolder(id)) Add(*folder);
  }
  for (const char* name : kFolderVariables) {
    if (const std::optional<std::string> folder = system.EnvironmentVariable(name)) Add(*folder);
  }
  // Every user's profile: the folders beside this user's own.
  std::optional<std::string> profile = system.SpecialFolder(kProfileFolderId);
  if (!profile) profile = system.EnvironmentVariable("USERPROFILE");
  if (profile) Add(FolderOf(WithoutTrailingBackslash(*profile)), true);
}

bool ProtectedPaths::Refuses(const std::string& path) const {
  const std::optional<std::string> normalised = Normalise(path);
  if (!normalised || IsRoot(*normalised)) return true;
  for (const std::string& folder : folders_) {
    // Refused when the path is a protected folder or lies above one, since removing it would take
    // the protected folder with it.
    if (*normalised == folder || IsInside(*normalised, folder)) return true;
  }
  for (const std::string& parent : childrenOf_) {
    if (IsInside(parent, *normalised) && normalised->find('\\', parent.size() + 1) == std::string::npos) return true;
  }
  return false;
}

}  // namespace kw::uninstall
