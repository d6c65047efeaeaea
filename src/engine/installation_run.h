#pragma once

#include "form/form.h"

namespace kw {

// Makes every change the setup script asks for: files, list sections, the
// uninstall data and the Add/Remove Programs entry. Returns normally, or ends
// the process through EarlyExit on a fatal error of the file stage.
void RunInstallation(TForm1& form);

}  // namespace kw
