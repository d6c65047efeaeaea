// The [Prerequisites] records of the setup script: components the application
// needs, each with a test on a file, folder or registry entry that tells
// whether it still has to be installed, and its installer or download link.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// While the record's component is missing, asks whether to install it now:
// Yes runs its installer and tests again (or opens a link and ends the setup),
// No ends the setup. Returns when the record does not apply to this Windows
// or the component is there.
void CheckCustomPrerequisite(TForm1& form, const std::string& record);

// "HKLM\Software\Key\Value": the root, the key part ("Software\Key") and the
// value name ("Value"); a path without a "\" after its root gives the rest
// for both.
struct RegistryValuePath {
  RegRoot root = RegRoot::CurrentUser;
  std::string key, name;
};
RegistryValuePath SplitRegistryValuePath(const std::string& path);

}  // namespace kw
