// The ways out of the process and the log.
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

// Releases the open documents and lists, removes the interface font, cleans
// up and ends the process with `exitCode` (throws ProcessExit).
[[noreturn]] void EarlyExit(TForm1& form, int exitCode);

// A damaged setup file: shows the fixed message (unless silent) with the
// error code, cleans up and ends the process with kExitCorruptSetup.
[[noreturn]] void CorruptSetupExit(TForm1& form, int errorCode);

// Removes the interface font added at start-up, if any; failures ignored.
void RemoveCustomFont(TForm1& form);

inline constexpr int kPageInstalling = 9;
inline constexpr int kPageFinish = 10;

// The window was asked to close (Finish, Cancel, its close box). On the finish
// page the wizard ends at once; elsewhere the user confirms first. Returns
// whether the window may close. A confirmed cancel while installing only sets
// Aborted: the run decides where it stops.
bool FormCloseQuery(TForm1& form);

// Cancel asks the window to close; FormCloseQuery decides.
void BtnCancelClick(TForm1& form);

// The end of a wizard run: the chosen finish actions, release of the
// documents, removal of the interface font, clean-up and log. Returns the
// code the process ends with (see WizardExitCode).
int ExitWizard(TForm1& form);

// How a wizard run that closes its window ends: installed (with or without
// errors), or cancelled before the installation was complete.
int WizardExitCode(const TForm1& form);

// Asks Windows to restart, enabling the shutdown privilege when the first
// request is refused. Silent; returns at once.
void RestartWindows(TForm1& form);

}  // namespace kw
