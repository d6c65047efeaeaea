// The uninstaller program. Started as Uninstall.exe from the installation
// folder, it copies itself to the temporary folder as KWUninstall.exe, starts
// that copy for the folder and ends, so that nothing keeps the folder busy.
// The copy asks, undoes everything Uninstall.ini records, reports, and
// removes itself.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw::uninstall {

inline constexpr const char* kTemporaryProgramName = "KWUninstall.exe";
// Switches the first program hands to its temporary copy.
inline constexpr const char* kSwitchFolder = "/DIR=";
inline constexpr const char* kSwitchParent = "/PARENT=";

// The whole program; returns the exit code.
int RunUninstaller(Platform& os);

// The uninstallation itself for the installation in `folder`, with the
// user's switches (/S, /L).
int Uninstall(Platform& os, const std::string& folder, const std::vector<std::string>& arguments);

// One argument quoted so that the C runtime of the started program reads it back unchanged.
std::string QuoteArgument(const std::string& argument);

}  // namespace kw::uninstall
