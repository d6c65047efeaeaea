// The Add/Remove Programs entry through which Windows starts the uninstaller.
#pragma once

#include "form/form.h"

namespace kw {

inline constexpr const char* kUninstallKeyMachine = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kUninstallKeyUser = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Writes the entry under HKEY_LOCAL_MACHINE (Admin flag) or HKEY_CURRENT_USER,
// records its key in [RegistryKeys], and removes an old entry named after the
// application. A failure is logged and reported, and the run goes on.
void WriteAddRemoveEntry(TForm1& form);

}  // namespace kw
