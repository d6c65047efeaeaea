// What the setup script demands of the machine, checked at start-up before
// the wizard opens.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// The [Prerequisites] records, then 64-bit Windows, the Windows class,
// administrative rights, the Internet, a program that must be closed and the
// six runtimes. Returns when everything is met; otherwise ends the setup with
// a message (kExitRequirementNotMet), or, when the user declines to install
// what is missing or to close the program, kExitCancelled. After an installer
// ran or the user closed the program, the built-in checks start again.
void CheckPrerequisites(TForm1& form);

// Shows `text` in a warning box unless the setup is silent.
void ShowFatalMessage(TForm1& form, const std::string& text);

}  // namespace kw
