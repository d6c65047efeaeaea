#include "engine/action_errors.h"

#include "script/language.h"
#include "script/placeholders.h"
#include "form/process_end.h"

namespace kw {

void ShowSetupError(TForm1& form, const std::string& text) {
  if (form.state.silentSetup) return;
  MessageRequest box;
  box.text = text;
  box.caption = kSetupCaption;
  box.icon = MsgIcon::Error;
  box.ownedByWindow = true;
  form.os.dialogs.ShowMessage(box);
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
