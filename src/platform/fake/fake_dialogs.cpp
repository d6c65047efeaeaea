/*
 * Answers the engine's dialog calls from queues the test fills, and records each call with what it
 * returned. A message box takes the next queued answer, or else asks the responder; an answer its
 * buttons cannot give leaves it unanswered, and then unansweredResult or the default button
 * decides. Overwrite questions, folder browses and open-file choices each consume their own queue
 * in the order they are asked, so a test must queue answers in the order the engine will ask for
 * them. Each message pump runs the actions attached to its number and then those attached to every
 * pump. The recorded lists feed UnansweredBoxes, UnansweredOverwrites and Describe.
 */
#include "platform/fake/fake_dialogs.h"

#include <algorithm>
#include <sstream>

namespace kw::fake {

// The order is button order, so ShowMessage's 1-based default button maps 1 to the first entry; a
// value outside the switch gives an empty list.
std::vector<MsgResult> ResultsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
  }
  return {};
}

// These names appear in journal entries and in Describe; a value outside the switch gives "?".
const char* NameOf(MsgResult result) {
  switch (result) {
    case MsgResult::None: return "None";
    case MsgResult::Ok: return "Ok";
    case MsgResult::Cancel: return "Cancel";
    case MsgResult::Abort: return "Abort";
    case MsgResult::Retry: return "Retry";
    case MsgResult::Ignore: return "Ignore";
    case MsgResult::Yes: return "Yes";
    case MsgResult::No: return "No";
  }
  return "?";
}

const char* NameOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return "Ok";
    case MsgButtons::OkCancel: return "OkCancel";
    case MsgButtons::YesNo: return "YesNo";
    case MsgButtons::YesNoCancel: return "YesNoCancel";
    case MsgButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case MsgButtons::RetryCancel: return "RetryCancel";
  }
  return "?";
}

const char* NameOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None: return "None";
    case MsgIcon::Error: return "Error";
    case MsgIcon::Warning: return "Warning";
    case MsgIcon::Question: return "Question";
    case MsgIcon::Information: return "Information";
  }
  return "?";
}

const char* NameOf(OverwriteAnswer answer) {
  switch (answer) {
    case OverwriteAnswer::Yes: return "Yes";
    case OverwriteAnswer::No: return "No";
    case OverwriteAnswer::NoToAll: return "NoToAll";
    case OverwriteAnswer::YesToAll: return "YesToAll";
    case OverwriteAnswer::Closed: return "Closed";
  }
  return "?";
}

MsgResult FakeDialogs::ShowMessage(const MessageRequest& request) {
  RecordedBox box;
  box.request = request;
  box.pumpsBefore = pumps;
  const std::vector<MsgResult> possible = ResultsOf(request.buttons);
  auto fits = [&](MsgResult result) { return std::find(possible.begin(), possible.end(), result) != possible.end(); };

  std::optional<MsgResult> answer;
  // A queued answer is consumed even when it does not fit the buttons, so it does not slide onto
  // the next box; the responder is asked only when the queue is empty.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (responder) {
    answer = responder(request);
  }
  // An answer the box cannot give is a mistake of the test or of the engine:
  // the box counts as unanswered.
  if (answer && fits(*answer)) {
    box.answer = *answer;
    box.answered = true;
  } else if (unansweredResult) {
    box.answer = *unansweredResult;
  } else {
    // defaultButton is 1-based and is clamped to the button count: with YesNoCancel, 0 gives Yes,
    // 2 gives No and 7 gives Cancel.
    const int index = std::clamp(request.defaultButton, 1, static_cast<int>(possible.size())) - 1;
    box.answer = possible[static_cast<size_t>(index)];
  }
  boxes.push_back(box);
  // The journal gets the answer that is actually returned, including one chosen for an unanswered
  // box.
  Note(journal, change::kMessageBox, request.text,
       {{"caption", request.caption}, {"buttons", NameOf(request.buttons)}, {"icon", NameOf(request.icon)},
        {"answer", NameOf(box.answer)}});
  return box.answer;
}

OverwriteAnswer FakeDialogs::AskOverwrite(const std::string& text) {
  RecordedOverwrite question;
  question.text = text;
  if (!overwriteAnswers_.empty()) {
    question.answer = overwriteAnswers_.front();
    overwriteAnswers_.pop_front();
    question.answered = true;
  } else {
    question.answer = unansweredOverwrite;
  }
  overwrites.push_back(question);
  Note(journal, change::kOverwriteQuestion, text, {{"answer", NameOf(question.answer)}});
  return question.answer;
}

std::optional<std::string> FakeDialogs::ChooseOpenFile(const std::string& filter, const std::string& fileName) {
  // boxesBefore lets a test place this dialog among the message boxes. A queued nullopt returns
  // Cancel but still counts as answered; with an empty queue the dialog is cancelled and answered
  // stays false.
  RecordedOpenFile dialog{filter, fileName, std::nullopt, false, static_cast<int>(boxes.size())};
  if (!openFileAnswers_.empty()) {
    dialog.answer = openFileAnswers_.front();
    openFileAnswers_.pop_front();
    dialog.answered = true;
  }
  openFiles.push_back(dialog);
  Note(
      journal, change::kOpenFileDialog, filter,
      {{"file name", fileName}, {"chosen", dialog.answer.value_or("")}, {"answer", dialog.answer ? "Open" : "Cancel"}});
  return dialog.answer;
}

void FakeDialogs::ProcessMessages() {
  // The counter goes up before the lookup, so AtPump(1, ...) runs on the first call.
  ++pumps;
  // Copy: an action may attach further actions.
  if (const auto it = pumpActions_.find(pumps); it != pumpActions_.end()) {
    const auto actions = it->second;
    for (const auto& action : actions) action();
  }
  // The every-pump list is also copied, so an action added during this pump first runs on the next
  // one.
  const auto every = everyPump_;
  for (const auto& action : every) action();
}

std::optional<std::string> FakeDialogs::BrowseForFolder(const std::string& title, const std::string& startFolder) {
  // answered is taken before the queue is popped. Unlike the other dialogs, a browse is not noted
  // in the journal.
  RecordedBrowse browse{title, startFolder, !browseAnswers_.empty()};
  browses.push_back(browse);
  if (browseAnswers_.empty()) return std::nullopt;
  std::optional<std::string> picked = std::move(browseAnswers_.front());
  browseAnswers_.pop_front();
  return picked;
}

// A box counts as answered only when a queued or responder answer fitted its buttons; an answer
// from the fallback does not.
std::vector<RecordedBox> FakeDialogs::UnansweredBoxes() const {
  std::vector<RecordedBox> result;
  for (const RecordedBox& box : boxes) {
    if (!box.answered) result.push_back(box);
  }
  return result;
}

std::vector<RecordedOverwrite> FakeDialogs::UnansweredOverwrites() const {
  std::vector<RecordedOverwrite> result;
  for (const RecordedOverwrite& question : overwrites) {
    if (!question.answered) result.push_back(question);
  }
  return result;
}

// Output is grouped: boxes, then browses, then open-file dialogs, then overwrites, each group in
// order of appearance, not interleaved in time. Overwrite answers are not printed.
std::string FakeDialogs::Describe() const {
  std::ostringstream out;
  for (const RecordedBox& box : boxes) {
    out << (box.answered ? "  box " : "  UNANSWERED box ") << "[" << box.request.caption << "] \""
        << box.request.text << "\" -> " << NameOf(box.answer) << "\n";
  }
  for (const RecordedBrowse& browse : browses) {
    out << (browse.answered ? "  browse " : "  UNANSWERED browse ") << "[" << browse.title << "] from \""
        << browse.startFolder << "\"\n";
  }
  for (const RecordedOpenFile& dialog : openFiles) {
    out << (dialog.answered ? "  open file " : "  UNANSWERED open file ") << "\"" << dialog.fileName << "\" -> "
        << dialog.answer.value_or("(cancelled)") << "\n";
  }
  for (const RecordedOverwrite& question : overwrites) {
    out << (question.answered ? "  overwrite " : "  UNANSWERED overwrite ") << "\"" << question.text << "\"\n";
  }
  return out.str();
}

}  // namespace kw::fake
