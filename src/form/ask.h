// How the setup asks the user: every message box of the setup goes through
// Ask, which knows whether the run is silent and whether the log is on.
#pragma once

#include <string>

#include "form/form.h"
#include "platform/ask.h"

namespace kw {

// The caption of the boxes that come before the window shows (start-up,
// previous installation, a runtime installer's restart notice).
std::string StartupCaption(const TForm1& form);

// Puts `question` to the user, or takes its silent answer in a silent run;
// with the log on, the question and its answer are log lines.
MsgResult Ask(TForm1& form, const Question& question);

}  // namespace kw
