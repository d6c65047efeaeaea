// Dialogs for the tests: every message box and overwrite question is recorded
// and answered from queues the test fills. A box that finds no fitting answer
// is still answered (with `unansweredResult`, or its default button) but is
// listed by UnansweredBoxes(), so that a test can fail on surprises.
// Pumping messages is counted, and actions attached to a pump number run
// there: a deterministic stand-in for the user clicking while work goes on.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/change_journal.h"
#include "platform/platform.h"

namespace kw::fake {

struct RecordedBox {
  MessageRequest request;
  MsgResult answer = MsgResult::None;
  bool answered = false;  // a queued answer or the responder decided
  int pumpsBefore = 0;    // message pumps that had happened when it appeared
};

struct RecordedOverwrite {
  std::string text;
  OverwriteAnswer answer = OverwriteAnswer::Yes;
  bool answered = false;
};

class FakeDialogs : public IDialogs {
 public:
  MsgResult ShowMessage(const MessageRequest& request) override;
  OverwriteAnswer AskOverwrite(const std::string& text) override;
  void ProcessMessages() override;
  std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& startFolder) override;
  std::optional<std::string> ChooseOpenFile(const std::string& filter, const std::string& fileName) override;

  // ---- answers
  void Answer(MsgResult result) { answers_.push_back(result); }
  void AnswerOverwrite(OverwriteAnswer answer) { overwriteAnswers_.push_back(answer); }
  // Asked when the queue is empty; nullopt leaves the box unanswered.
  std::function<std::optional<MsgResult>(const MessageRequest&)> responder;
  // The answer of an unanswered box; nullopt: the box's default button.
  std::optional<MsgResult> unansweredResult;
  OverwriteAnswer unansweredOverwrite = OverwriteAnswer::Yes;
  size_t PendingAnswers() const {
    return answers_.size() + overwriteAnswers_.size() + browseAnswers_.size() + openFileAnswers_.size();
  }

  // The open-file dialog takes the next queued choice (nullopt: cancelled);
  // with none queued it is cancelled and listed as unanswered.
  void AnswerOpenFile(std::optional<std::string> path) { openFileAnswers_.push_back(std::move(path)); }
  struct RecordedOpenFile {
    std::string filter, fileName;
    std::optional<std::string> answer;
    bool answered = false;
    int boxesBefore = 0;  // message boxes shown before it
  };
  std::vector<RecordedOpenFile> openFiles;

  // ---- what happened
  std::vector<RecordedBox> boxes;
  std::vector<RecordedOverwrite> overwrites;
  std::vector<RecordedBox> UnansweredBoxes() const;
  std::vector<RecordedOverwrite> UnansweredOverwrites() const;
  // Texts of all boxes, one per line, for failure messages.
  std::string Describe() const;

  // ---- the folder browser: each opening takes the next queued pick (nullopt
  // is Cancel); with none queued it is cancelled and listed as unanswered.
  void AnswerBrowse(std::optional<std::string> picked) { browseAnswers_.push_back(std::move(picked)); }
  struct RecordedBrowse {
    std::string title, startFolder;
    bool answered = false;
  };
  std::vector<RecordedBrowse> browses;

  // Where boxes and questions are noted with their answers; none when null.
  ChangeJournal* journal = nullptr;

  // ---- message pumps
  int pumps = 0;
  // Runs `action` during pump number `pump` (1 is the first pump).
  void AtPump(int pump, std::function<void()> action) { pumpActions_[pump].push_back(std::move(action)); }
  // Runs `action` during every pump (after the numbered actions).
  void OnEveryPump(std::function<void()> action) { everyPump_.push_back(std::move(action)); }

 private:
  std::deque<MsgResult> answers_;
  std::deque<OverwriteAnswer> overwriteAnswers_;
  std::deque<std::optional<std::string>> browseAnswers_;
  std::deque<std::optional<std::string>> openFileAnswers_;
  std::map<int, std::vector<std::function<void()>>> pumpActions_;
  std::vector<std::function<void()>> everyPump_;
};

// The results a box with these buttons can give, in button order.
std::vector<MsgResult> ResultsOf(MsgButtons buttons);
const char* NameOf(MsgResult result);
const char* NameOf(MsgButtons buttons);
const char* NameOf(MsgIcon icon);
const char* NameOf(OverwriteAnswer answer);

}  // namespace kw::fake
