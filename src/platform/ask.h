// One way to ask the user: a message box described once, with the answer a
// silent run takes instead of showing it, and a log of what was asked and
// answered. The setup and the uninstaller both put their questions here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kw {

// Only the user can decide: the box comes in a silent run too.
inline constexpr std::optional<MsgResult> kAskedWhenSilent = std::nullopt;

struct Question {
  std::string text{};
  std::string caption{};  // empty: the system's own
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  int defaultButton = 1;       // 1-based
  bool ownedByWindow = false;  // false: no owner window
  // What a silent run answers without showing the box.
  std::optional<MsgResult> silentAnswer = MsgResult::Ok;
};

// Who answers a question.
enum class Answerer {
  User,        // the box is shown
  Silent,      // a silent run: the question's silent answer, or the box when it has none
  Unattended,  // a silent run nobody watches (/S /Q): never a box, see UnattendedAnswer
};

// What an unattended run answers a question that has no silent answer: the
// answer that neither waits for a person nor starts anything that could
// (Abort for Abort/Retry/Ignore, Cancel where the box has it, No for Yes/No,
// OK for an information box), so the run ends with the code of that answer.
MsgResult UnattendedAnswer(MsgButtons buttons);

// Receives the log lines of a question; empty when the log is off.
using QuestionLog = std::function<void(const std::string&)>;

// Shows the box, or in a silent run takes the silent answer when the
// question has one, and in an unattended run the unattended answer when it
// has none. With a log, a shown box is logged with its answer, and so is a
// choice a silent or unattended run makes; an information box a silent run
// leaves out is no question and is not logged (its action logs its own line).
MsgResult PutQuestion(IDialogs& dialogs, const Question& question, Answerer answerer, const QuestionLog& log);

}  // namespace kw
