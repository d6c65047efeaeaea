// How the wizard ends: close, cancel, finish, and the restart it may ask for.
#pragma once

#include <string>

#include "form/process_end.h"

namespace kw {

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
