/*
 * Turns a failed action into three effects in a fixed order: the log line, then the error box,
 * then the run's error flag. Message texts come from the language file with the subject filled in.
 */
#include "engine/action_errors.h"

#include "form/ask.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "form/process_end.h"

namespace kw {

void ShowSetupError(TForm1& form, const std::string& text) {
  Ask(form, {.text = text, .caption = kSetupCaption, .icon = MsgIcon::Error, .ownedByWindow = true});
}

void ReportActionFailure(TForm1& form, const std::string& logLine, const std::string& message) {
  AddLogLine(form, logLine);
  ShowSetupError(form, message);
  form.state.errorsOccurred = true;
}

std::string MessageText(TForm1& form, int key, const std::string& fallback, const std::string& subject) {
  return FormatText(LanguageText(form, "Messages", key, fallback), subject);
}

}  // namespace kw
