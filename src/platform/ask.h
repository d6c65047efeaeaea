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

// Receives the log lines of a question; empty when the log is off.
using QuestionLog = std::function<void(const std::string&)>;

// Shows the box, or in a silent run takes the silent answer when the
// question has one. With a log, a shown box is logged with its answer, and
// so is a choice a silent run makes; an information box a silent run leaves
// out is no question and is not logged (its action logs its own line).
MsgResult PutQuestion(IDialogs& dialogs, const Question& question, bool silent, const QuestionLog& log);

}  // namespace kw
