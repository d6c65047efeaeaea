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

struct AskCase {
  const char* name;
  MsgButtons buttons;
  std::optional<MsgResult> silentAnswer;
  bool silent;
  std::optional<MsgResult> userAnswer;  // queued for the box; none: no box is expected
  MsgResult expected;
  std::vector<std::string> log;
};

TEST(PutQuestion, ShowsOrTakesTheSilentAnswerAndLogsTheChoice) {
  const std::string asked = "Message box (Yes/No): Remove the old version? It stays otherwise.";
  const AskCase cases[] = {
      {"shown and answered", MsgButtons::YesNo, MsgResult::Yes, false, MsgResult::No, MsgResult::No,
       {asked, "Answer: No"}},
      {"silent run decides", MsgButtons::YesNo, MsgResult::Yes, true, std::nullopt, MsgResult::Yes,
       {asked, "Answer of the silent run: Yes"}},
      {"silent run asks all the same", MsgButtons::YesNo, kAskedWhenSilent, true, MsgResult::No, MsgResult::No,
       {asked, "Answer: No"}},
      {"information box left out silently", MsgButtons::Ok, MsgResult::Ok, true, std::nullopt, MsgResult::Ok, {}},
      {"information box shown", MsgButtons::Ok, MsgResult::Ok, false, MsgResult::Ok, MsgResult::Ok,
       {"Message box (OK): Remove the old version? It stays otherwise.", "Answer: OK"}},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeDialogs dialogs;
    if (c.userAnswer) dialogs.Answer(*c.userAnswer);
    std::vector<std::string> log;
    const Question question{.text = "Remove the old version?\r\nIt stays otherwise.",
                            .caption = "Setup - Tool",
                            .buttons = c.buttons,
                            .icon = MsgIcon::Warning,
                            .defaultButton = 2,
                            .ownedByWindow = true,
                            .silentAnswer = c.silentAnswer};
    EXPECT_EQ(PutQuestion(dialogs, question, c.silent, [&log](const std::string& line) { log.push_back(line); }),
              c.expected);
    EXPECT_EQ(log, c.log);
    ASSERT_EQ(dialogs.boxes.size(), c.userAnswer ? 1u : 0u);
    EXPECT_TRUE(dialogs.UnansweredBoxes().empty());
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
  for (const bool logMode : {false, true}) {
    SCOPED_TRACE(logMode);
    fake::FakePlatform fake;
    TForm1 form(fake.platform());
    form.state.logMode = logMode;
    form.state.silentSetup = true;
    EXPECT_EQ(Ask(form, {.text = "Wait on?", .buttons = MsgButtons::RetryCancel, .silentAnswer = MsgResult::Cancel}),
              MsgResult::Cancel);
    EXPECT_TRUE(fake.dialogs().boxes.empty());
    if (logMode) {
      EXPECT_THAT(form.LogList.Items(),
                  ElementsAre("Message box (Retry/Cancel): Wait on?", "Answer of the silent run: Cancel"));
    } else {
      EXPECT_TRUE(form.LogList.Items().empty());
    }
  }
}

}  // namespace
}  // namespace kw
