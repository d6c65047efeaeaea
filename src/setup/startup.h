#pragma once

#include <optional>

#include "form/form.h"

namespace kw {

// Start-up, run while the window is created: unpacks the configuration,
// reads the script and the language, and gives the controls their values.
// In silent mode it also runs the installation and ends the process.
// Ends the process by throwing ProcessExit.
void FormCreate(TForm1& form);

// Runs FormCreate; the process exit code when start-up ended the process,
// nullopt when the wizard window is to be shown.
std::optional<int> StartSetup(TForm1& form);

}  // namespace kw
