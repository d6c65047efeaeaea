// One way to ask: a box is shown unless a silent run has an answer for it,
// and with a log every question that was put, or decided by the silent run,
// is logged with its answer.
#include "platform/ask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "form/ask.h"
#include "platform/fake/fake_platform.h"

namespace kw {
namespace {

using ::testing::ElementsAre;

// One row of the table: the question's buttons and silent answer, who answers, the answer queued
// in the fake dialogs, and the result and log lines PutQuestion must give.
struct AskCase {
  const char* name;
  MsgButtons buttons;
  // kAskedWhenSilent here keeps the box for a Silent answerer, while an Unattended one picks by
  // the buttons, as the rows show: No for Yes/No, Abort for Abort/Retry/Ignore, Cancel for
  // Retry/Cancel, OK for OK.
  std::optional<MsgResult> silentAnswer;
  Answerer answerer;
  std::optional<MsgResult> userAnswer;  // queued for the box; none: no box is expected
  MsgResult expected;
  // Empty where an OK box is passed over silently: that choice is not logged at all.
  std::vector<std::string> log;
};

TEST(PutQuestion, ShowsOrTakesTheSilentAnswerAndLogsTheChoice) {
  // The first log line names the buttons, then gives the text with its CR LF turned into one
  // space: "Remove the old version?\r\nIt stays otherwise." becomes "Remove the old version? It
  // stays otherwise."
  const std::string asked = "Message box (Yes/No): Remove the old version? It stays otherwise.";
  const AskCase cases[] = {
      {"shown and answered",
       MsgButtons::YesNo,
       MsgResult::Yes,
       Answerer::User,
       MsgResult::No,
       MsgResult::No,
       {asked, "Answer: No"}},
      {"silent run decides",
       MsgButtons::YesNo,
       MsgResult::Yes,
       Answerer::Silent,
       std::nullopt,
       MsgResult::Yes,
       {asked, "Answer of the silent run: Yes"}},
      {"silent run asks all the same",
       MsgButtons::YesNo,
       kAskedWhenSilent,
       Answerer::Silent,
       MsgResult::No,
       MsgResult::No,
       {asked, "Answer: No"}},
      {"information box left out silently",
       MsgButtons::Ok,
       MsgResult::Ok,
       Answerer::Silent,
       std::nullopt,
       MsgResult::Ok,
       {}},
      {"information box shown",
       MsgButtons::Ok,
       MsgResult::Ok,
       Answerer::User,
       MsgResult::Ok,
       MsgResult::Ok,
       {"Message box (OK): Remove the old version? It stays otherwise.", "Answer: OK"}},
      // Unattended: the silent answer where there is one, never a box.
      {"unattended run keeps the silent answer",
       MsgButtons::YesNo,
       MsgResult::Yes,
       Answerer::Unattended,
       std::nullopt,
       MsgResult::Yes,
       {asked, "Answer of the silent run: Yes"}},
      {"unattended run declines to install",
       MsgButtons::YesNo,
       kAskedWhenSilent,
       Answerer::Unattended,
       std::nullopt,
       MsgResult::No,
       {asked, "Answer of the unattended run: No"}},
      {"unattended run gives up a file",
       MsgButtons::AbortRetryIgnore,
       kAskedWhenSilent,
       Answerer::Unattended,
       std::nullopt,
       MsgResult::Abort,
       {"Message box (Abort/Retry/Ignore): Remove the old version? It stays otherwise.",
        "Answer of the unattended run: Abort"}},
      {"unattended run does not wait for a program to close",
       MsgButtons::RetryCancel,
       kAskedWhenSilent,
       Answerer::Unattended,
       std::nullopt,
       MsgResult::Cancel,
       {"Message box (Retry/Cancel): Remove the old version? It stays otherwise.",
        "Answer of the unattended run: Cancel"}},
      {"unattended run passes a notice",
       MsgButtons::Ok,
       kAskedWhenSilent,
       Answerer::Unattended,
       std::nullopt,
       MsgResult::Ok,
       {"Message box (OK): Remove the old version? It stays otherwise.", "Answer of the unattended run: OK"}},
  };
  // Each row gets its own fake dialogs and log, so no queued answer or shown box carries over to
  // the next row.
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeDialogs dialogs;
    // An answer is queued only for rows that expect a box; the checks below then catch a box that
    // is shown though none was expected.
    if (c.userAnswer) dialogs.Answer(*c.userAnswer);
    std::vector<std::string> log;
    // Icon, default button and owner are fixed for every row so the checks below can see them
    // passed to the box unchanged.
    const Question question{.text = "Remove the old version?\r\nIt stays otherwise.",
                            .caption = "Setup - Tool",
                            .buttons = c.buttons,
                            .icon = MsgIcon::Warning,
                            .defaultButton = 2,
                            .ownedByWindow = true,
                            .silentAnswer = c.silentAnswer};
    // The logger lambda holds the local log by reference and appends each line PutQuestion writes.
    EXPECT_EQ(PutQuestion(dialogs, question, c.answerer, [&log](const std::string& line) { log.push_back(line); }),
              c.expected);
    EXPECT_EQ(log, c.log);
    // ASSERT rather than EXPECT: with the wrong count, boxes[0] below could be read out of range.
    ASSERT_EQ(dialogs.boxes.size(), c.userAnswer ? 1u : 0u);
    // Every box shown must have used up the one queued answer.
    EXPECT_TRUE(dialogs.UnansweredBoxes().empty());
    // Rows without a box have no request to compare.
    if (!c.userAnswer) continue;
    const MessageRequest& shown = dialogs.boxes[0].request;
    EXPECT_EQ(shown.text, question.text);
    EXPECT_EQ(shown.caption, question.caption);
    EXPECT_EQ(shown.buttons, question.buttons);
    EXPECT_EQ(shown.icon, MsgIcon::Warning);
    EXPECT_EQ(shown.defaultButton, 2);
    EXPECT_TRUE(shown.ownedByWindow);
  }
}

// The setup's questions reach its log only when the log is on; silent mode
// comes from the run.
TEST(Ask, LogsIntoTheSetupLogOnlyWithTheLogOn) {
  // Ask takes log and silent mode from form.state; silent mode stays on for both passes, so only
  // the log may differ between them.
  for (const bool logMode : {false, true}) {
    SCOPED_TRACE(logMode);
    fake::FakePlatform fake;
    TForm1 form(fake.platform());
    form.state.logMode = logMode;
    form.state.silentSetup = true;
    // The silent answer settles the question, so Cancel comes back without a box in either pass.
    EXPECT_EQ(Ask(form, {.text = "Wait on?", .buttons = MsgButtons::RetryCancel, .silentAnswer = MsgResult::Cancel}),
              MsgResult::Cancel);
    EXPECT_TRUE(fake.dialogs().boxes.empty());
    if (logMode) {
      // The same two lines PutQuestion writes, now collected in the form's log list.
      EXPECT_THAT(form.LogList.Items(),
                  ElementsAre("Message box (Retry/Cancel): Wait on?", "Answer of the silent run: Cancel"));
    } else {
      EXPECT_TRUE(form.LogList.Items().empty());
    }
  }
}

}  // namespace
}  // namespace kw
