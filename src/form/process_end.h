// The log, the clean-up and the ways out of the process that every layer
// needs, whatever page or stage it is in.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

inline constexpr const char* kSetupLogName = "KWSETUPLOG.TXT";

// The one sub-folder of the work folder: copies of payload files extracted
// only to be compared with an installed file. Kept apart so that a payload
// file named like one of the setup's own files (kwsetup.ini, kwuninstall.ini,
// KWUninstall.exe...) cannot replace it.
inline constexpr const char* kCompareFolderName = "compare";

void AddLogLine(TForm1& form, const std::string& line);

// Deletes the files of the work folder, removes it, deletes an old log and
// writes the new one when logging is on. Never fails.
void CleanUpAndSaveLog(TForm1& form);

// Closes the setup script, the language file and the uninstall data, and
// forgets the variables.
void ReleaseDocuments(TForm1& form);

// Releases the open documents and lists, removes the interface font, cleans
// up and ends the process with `exitCode` (throws ProcessExit).
[[noreturn]] void EarlyExit(TForm1& form, int exitCode);

// A damaged setup file: shows the fixed message (unless silent) with the
// error code, cleans up and ends the process with kExitCorruptSetup.
[[noreturn]] void CorruptSetupExit(TForm1& form, int errorCode);

// Removes the interface font added at start-up, if any; failures ignored.
void RemoveCustomFont(TForm1& form);

}  // namespace kw
