// An installed copy of the same product, found through the Add/Remove
// Programs entry an earlier setup wrote: left alone, demanded, removed with
// its own uninstaller, or installed over.
#pragma once

#include <cstdint>
#include <string>

#include "form/form.h"

namespace kw {

// The uninstaller of an installed copy: HKEY_LOCAL_MACHINE for a setup with
// administrative rights, else HKEY_CURRENT_USER and then the machine-wide
// entry; empty when none is registered.
std::string FindPreviousUninstaller(TForm1& form);

// Runs at start-up once the program-menu list is filled. May end the setup
// (the product to update is missing, the user declines its removal, its
// uninstaller does not start or does not finish), or fix the destination
// folder and program group to those of the installed copy.
void HandlePreviousInstallation(TForm1& form);

// How long the setup waits for an uninstaller before it asks (or, silent,
// gives up), and the name the uninstaller goes on running under.
inline constexpr uint32_t kUninstallerWaitMs = 10 * 60 * 1000;
inline constexpr const char* kUninstallerProcessName = "KWUninstall.exe";

}  // namespace kw
