/*
 * Routes every question through one place: a silent or unattended run takes a fixed answer instead
 * of showing a box, and a user run shows it through IDialogs. Each path can log the question on
 * one line and then the answer, using the name tables below for the buttons and the results.
 */
#include "platform/ask.h"

#include "base/text_util.h"

namespace kw {

namespace {

constexpr const char* kAskedPrefix = "Message box (";
constexpr const char* kAnswerPrefix = "Answer: ";
constexpr const char* kSilentAnswerPrefix = "Answer of the silent run: ";
constexpr const char* kUnattendedAnswerPrefix = "Answer of the unattended run: ";

const char* ButtonsName(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return "OK";
    case MsgButtons::OkCancel:
      return "OK/Cancel";
    case MsgButtons::YesNo:
      return "Yes/No";
    case MsgButtons::YesNoCancel:
      return "Yes/No/Cancel";
    case MsgButtons::AbortRetryIgnore:
      return "Abort/Retry/Ignore";
    case MsgButtons::RetryCancel:
      return "Retry/Cancel";
  }
  return "?";
}

const char* AnswerName(MsgResult answer) {
  switch (answer) {
    case MsgResult::None:
      return "none";
    case MsgResult::Ok:
      return "OK";
    case MsgResult::Cancel:
      return "Cancel";
    case MsgResult::Abort:
      return "Abort";
    case MsgResult::Retry:
      return "Retry";
    case MsgResult::Ignore:
      return "Ignore";
    case MsgResult::Yes:
      return "Yes";
    case MsgResult::No:
      return "No";
  }
  return "?";
}

// A log line holds one line of text.
std::string OneLine(const std::string& text) { return ReplaceAll(ReplaceAll(text, "\r\n", " "), "\n", " "); }

void LogQuestion(const QuestionLog& log, const Question& question) {
  log(std::string(kAskedPrefix) + ButtonsName(question.buttons) + "): " + OneLine(question.text));
}

}  // namespace

MsgResult UnattendedAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return MsgResult::Ok;
    case MsgButtons::YesNo:
      return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Abort;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
      return MsgResult::Cancel;
  }
  // A value outside the enumerators falls through the switch and is answered with Cancel.
  return MsgResult::Cancel;
}

MsgResult PutQuestion(IDialogs& dialogs, const Question& question, Answerer answerer, const QuestionLog& log) {
  const bool silent = answerer != Answerer::User;
  // Silent here covers Unattended too, so a question with a silent answer never reaches the
  // unattended choice; the unattended answer serves only questions with no silent answer
  // (kAskedWhenSilent).
  if (silent && question.silentAnswer) {
    // A silent OK-only box is not logged at all, since nothing was chosen.
    if (log && question.buttons != MsgButtons::Ok) {
      LogQuestion(log, question);
      log(kSilentAnswerPrefix + std::string(AnswerName(*question.silentAnswer)));
    }
    return *question.silentAnswer;
  }
  if (answerer == Answerer::Unattended) {
    const MsgResult answer = UnattendedAnswer(question.buttons);
    if (log) {
      LogQuestion(log, question);
      log(kUnattendedAnswerPrefix + std::string(AnswerName(answer)));
    }
    return answer;
  }
  if (log) LogQuestion(log, question);
  // Reached in a user run, and in a silent run whose question has no silent answer; the box's
  // result is returned as it comes.
  const MsgResult answer = dialogs.ShowMessage({question.text, question.caption, question.buttons, question.icon,
                                                question.defaultButton, question.ownedByWindow});
  if (log) log(kAnswerPrefix + std::string(AnswerName(answer)));
  return answer;
}

}  // namespace kw
