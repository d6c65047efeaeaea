// Registry paths as the setup script and the uninstall data write them:
// "ROOT\key\path", the root by its short or long name.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kw {

// A root as a text names it: the key it selects and the name that log lines
// and messages carry.
struct RegistryRootName {
  RegRoot root = RegRoot::CurrentUser;
  std::string shownName;  // the long name, or an unknown text as written, upper-cased
  bool known = false;
};

// "HKCR"/"HKEY_CLASSES_ROOT", "HKCU"/..., "HKLM"/..., "HKU"/"HKEY_USERS" in
// any letter case; any other text selects HKEY_CURRENT_USER.
RegistryRootName ParseRegistryRoot(const std::string& text);

// The long name of a root, as uninstall lines carry it.
const char* LongRootName(RegRoot root);

// A path cut at its first "\": the root named before it and the key path
// after it. Without a "\" the whole text is the key path, under the default
// root (HKEY_CURRENT_USER, shown without a name).
struct RegistryPath {
  RegistryRootName root;
  std::string key;
};
RegistryPath SplitRegistryPath(const std::string& path);

}  // namespace kw
