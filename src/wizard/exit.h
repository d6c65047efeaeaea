// The ways out of the process and the log.
#pragma once

#include <string>

#include "wizard/form.h"

namespace kw {

inline constexpr const char* kSetupLogName = "KWSETUPLOG.TXT";

void AddLogLine(TForm1& form, const std::string& line);

// Deletes the files of the work folder, removes it, deletes an old log and
// writes the new one when logging is on. Never fails.
void CleanUpAndSaveLog(TForm1& form);

// Releases the open documents and lists, removes the interface font, cleans
// up and ends the process with `exitCode` (throws ProcessExit).
[[noreturn]] void EarlyExit(TForm1& form, int exitCode);

// A damaged setup file: shows the fixed message (unless silent) with the
// error code, cleans up and ends the process with kExitCorruptSetup.
[[noreturn]] void CorruptSetupExit(TForm1& form, int errorCode);

// Removes the interface font added at start-up, if any; failures ignored.
void RemoveCustomFont(TForm1& form);

}  // namespace kw
