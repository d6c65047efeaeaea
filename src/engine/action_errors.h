// How an installation action reports a failure: one English log line, an
// error box in the language of the setup (not in silent mode), and the run's
// error flag. Nothing is rolled back; the run goes on with the next record.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

inline constexpr const char* kSetupCaption = "Setup";

// The error box of an action: caption "Setup", error icon, owned by the window.
// Not shown in silent mode.
void ShowSetupError(TForm1& form, const std::string& text);

// A failed action that lets the run go on: log line, box (unless silent),
// ErrorsOccurred.
void ReportActionFailure(TForm1& form, const std::string& logLine, const std::string& message);

// FormatText of a [Messages] text of the language file with the subject.
std::string MessageText(TForm1& form, int key, const std::string& fallback, const std::string& subject);

}  // namespace kw
