// Scripted dialogs: answers in order, surprises listed, pump actions on time.
#include "platform/fake/fake_dialogs.h"

#include <gtest/gtest.h>

namespace kw::fake {
namespace {

// Every box gets the caption "Setup", which is what the Describe check below matches;
// defaultButton is a 1-based index, so 2 on YesNoCancel is No and 3 on AbortRetryIgnore is Ignore.
MessageRequest Box(const std::string& text, MsgButtons buttons, int defaultButton = 1) {
  MessageRequest request;
  request.text = text;
  request.caption = "Setup";
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  return request;
}

TEST(FakeDialogs, AnswersInOrderAndListsSurprises) {
  FakeDialogs dialogs;
  dialogs.Answer(MsgResult::No);
  // The second box takes this Retry, finds it is not one of its buttons and falls back to its
  // default, No. The answer is used up, so the third box gets its default, Ignore, rather than
  // Retry.
  dialogs.Answer(MsgResult::Retry);  // not a button of the second box
  EXPECT_EQ(dialogs.ShowMessage(Box("first", MsgButtons::YesNo)), MsgResult::No);
  EXPECT_EQ(dialogs.ShowMessage(Box("second", MsgButtons::YesNoCancel, 2)), MsgResult::No);
  EXPECT_EQ(dialogs.ShowMessage(Box("third", MsgButtons::AbortRetryIgnore, 3)), MsgResult::Ignore);
  // This replaces the default button for unanswered boxes: the OkCancel box would give Ok, its
  // button 1, but gives Cancel and is still listed as unanswered.
  dialogs.unansweredResult = MsgResult::Cancel;
  EXPECT_EQ(dialogs.ShowMessage(Box("fourth", MsgButtons::OkCancel)), MsgResult::Cancel);

  ASSERT_EQ(dialogs.boxes.size(), 4u);
  EXPECT_TRUE(dialogs.boxes[0].answered);
  const auto surprises = dialogs.UnansweredBoxes();
  ASSERT_EQ(surprises.size(), 3u);
  EXPECT_EQ(surprises[0].request.text, "second");
  EXPECT_EQ(surprises[2].request.text, "fourth");
  EXPECT_NE(dialogs.Describe().find("UNANSWERED box [Setup] \"third\""), std::string::npos);

  // A responder that returns a value answers the box; returning nullopt leaves it unanswered.
  dialogs.responder = [](const MessageRequest& request) -> std::optional<MsgResult> {
    if (request.text == "ask") return MsgResult::Yes;
    return std::nullopt;
  };
  EXPECT_EQ(dialogs.ShowMessage(Box("ask", MsgButtons::YesNo)), MsgResult::Yes);
  EXPECT_TRUE(dialogs.boxes.back().answered);

  dialogs.AnswerOverwrite(OverwriteAnswer::NoToAll);
  EXPECT_EQ(dialogs.AskOverwrite("a.dll"), OverwriteAnswer::NoToAll);
  // With no queued overwrite answer, the reply is Yes and the file is recorded as unanswered.
  EXPECT_EQ(dialogs.AskOverwrite("b.dll"), OverwriteAnswer::Yes);
  ASSERT_EQ(dialogs.UnansweredOverwrites().size(), 1u);
  EXPECT_EQ(dialogs.UnansweredOverwrites()[0].text, "b.dll");
  EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

TEST(FakeDialogs, PumpActionsRunAtTheirPump) {
  FakeDialogs dialogs;
  std::vector<std::string> events;
  // At a given pump, scheduled actions run before the every-pump action, and pumps is already
  // counted, so the first pump prints "every 1".
  dialogs.AtPump(3, [&] { events.push_back("third"); });
  dialogs.AtPump(2, [&] {
    events.push_back("second");
    // An action scheduled from inside another action still runs at its own later pump.
    dialogs.AtPump(4, [&] { events.push_back("fourth, attached at the second"); });
  });
  dialogs.OnEveryPump([&] { events.push_back("every " + std::to_string(dialogs.pumps)); });
  for (int i = 0; i < 5; ++i) dialogs.ProcessMessages();
  EXPECT_EQ(dialogs.pumps, 5);
  EXPECT_EQ(events, (std::vector<std::string>{"every 1", "second", "every 2", "third", "every 3",
                                              "fourth, attached at the second", "every 4", "every 5"}));
  dialogs.ShowMessage(Box("late", MsgButtons::Ok));
  EXPECT_EQ(dialogs.boxes.back().pumpsBefore, 5);
}

}  // namespace
}  // namespace kw::fake
