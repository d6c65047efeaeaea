// Running a prerequisite's installer, or opening a file or web address.
#pragma once

#include <string>

#include "form/form.h"
#include "platform/redirection_off.h"

namespace kw {

// `target` is a program with its parameters after the first " /", or any
// other text the shell can open (a document, a web address). With
// `runAndWait`, an existing program is started and awaited: true. Otherwise
// the target is opened through the shell without waiting (an existing file in
// its own folder, anything else passed whole), after asking the user to
// restart the setup when `askForRestart` is set: false.
bool LaunchTarget(TForm1& form, const std::string& target, bool runAndWait, bool askForRestart);

}  // namespace kw
