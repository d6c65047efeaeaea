/*
 * Maps registry root names to RegRoot through one table, kRoots, read in both directions. Parsing
 * upper-cases the text and matches it against each short and long name. LongRootName looks up the
 * row by its root.
 */
#include "platform/registry_paths.h"

#include "base/text_util.h"

namespace kw {

namespace {

struct RootAlias {
  const char* shortName;
  const char* longName;
  RegRoot root;
};
constexpr RootAlias kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKCU", "HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKLM", "HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKU", "HKEY_USERS", RegRoot::Users},
};

}  // namespace

RegistryRootName ParseRegistryRoot(const std::string& text) {
  const std::string upper = ToUpper(text);
  for (const RootAlias& alias : kRoots) {
    if (upper == alias.shortName || upper == alias.longName) return {alias.root, alias.longName, true};
  }
  // An unknown name selects HKEY_CURRENT_USER and keeps its upper-cased text with known false:
  // "hkxx" shows as "HKXX".
  return {RegRoot::CurrentUser, upper, false};
}

const char* LongRootName(RegRoot root) {
  for (const RootAlias& alias : kRoots) {
    if (alias.root == root) return alias.longName;
  }
  return "HKEY_CURRENT_USER";
}

RegistryPath SplitRegistryPath(const std::string& path) {
  const size_t slash = path.find('\\');
  // Parsing "" gives CurrentUser with an empty shown name. "HKLM\Software\X" splits into
  // LocalMachine and "Software\X".
  if (slash == std::string::npos) return {ParseRegistryRoot(""), path};
  return {ParseRegistryRoot(path.substr(0, slash)), path.substr(slash + 1)};
}

}  // namespace kw
