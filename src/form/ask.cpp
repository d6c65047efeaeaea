/*
 * Routes every setup question through PutQuestion, choosing who answers from the run's silent and
 * unattended flags and attaching a log callback only in log mode.
 */
#include "form/ask.h"

#include "form/process_end.h"

namespace kw {

namespace {
constexpr const char* kStartupCaptionPrefix = "Setup - ";
}  // namespace

std::string StartupCaption(const TForm1& form) { return kStartupCaptionPrefix + form.state.appTitle; }

MsgResult Ask(TForm1& form, const Question& question) {
  QuestionLog log;
  if (form.state.logMode) log = [&form](const std::string& line) { AddLogLine(form, line); };
  const SetupState& s = form.state;
  // Unattended counts only in a silent run; with silentSetup off the user is asked even when
  // unattended is set.
  const Answerer answerer = !s.silentSetup ? Answerer::User : s.unattended ? Answerer::Unattended : Answerer::Silent;
  return PutQuestion(form.os.dialogs, question, answerer, log);
}

}  // namespace kw
