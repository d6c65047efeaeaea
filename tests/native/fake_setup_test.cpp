#include "fake_setup.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace kw::test {
namespace {

// The fixture's default product starts: the wizard would be shown, and the
// configuration lies unpacked in the work folder.
TEST(FakeSetup, DefaultProductStartsIntoTheWizard) {
  FakeSetup setup;
  EXPECT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  ASSERT_FALSE(setup.WorkDir().empty());
  EXPECT_TRUE(setup.files.FileExists(setup.WorkDir() + "\\kwsetup.ini"));
  EXPECT_TRUE(setup.files.FileExists(setup.WorkDir() + "\\englishKW.lng"));
  EXPECT_EQ(setup.files.ReadText(setup.WorkDir() + "\\kwwizard.bmp").value_or("").substr(0, 2), "BM");
  EXPECT_TRUE(std::filesystem::is_regular_file(setup.DiskPath(setup.WorkDir() + "\\KWSETUP.INI")));
}

// A silent run with a log ends the process, removes the work folder and
// leaves the log in the temporary folder.
TEST(FakeSetup, SilentRunWithLogCleansUpAndWritesTheLog) {
  FakeSetup setup;
  setup.system.arguments = {"/S", "/L"};
  const std::optional<int> code = setup.Start();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, kExitSuccess) << setup.dialogs.Describe();
  EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
  const std::optional<std::string> log = setup.LogText();
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("C:\\Setup\\setup.exe\r\nTest App 1.0\r\n14.03.2025 09:26:53\r\nAdmin\r\n"), std::string::npos)
      << *log;
}

// A setup file without the pictures is damaged: the fixed message comes
// (answered here) and start-up ends.
TEST(FakeSetup, MissingPictureIsReportedAsCorrupt) {
  FakeSetup setup;
  setup.RemoveConfigFile("KWHEADER.BMP");
  setup.dialogs.Answer(MsgResult::Ok);
  EXPECT_EQ(setup.Start(), kExitCorruptSetup);
  ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
  EXPECT_EQ(setup.dialogs.boxes[0].request.text, "The setup file is corrupt.\r\n\r\nError code: 2");
  EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
}

// Failures the fixture itself reports, caught so that they can be checked.
std::vector<std::string> FixtureFailures(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

// A box no answer was queued for, and an answer no box took, fail the test.
TEST(FakeSetup, UnexpectedDialogsFailTheTest) {
  const auto surprise = FixtureFailures([] {
    FakeSetup setup;
    setup.RemoveConfigFile("kwwizard.bmp");
    EXPECT_EQ(setup.Start(), kExitCorruptSetup);
  });
  ASSERT_EQ(surprise.size(), 1u);
  EXPECT_NE(surprise[0].find("UNANSWERED box [Error]"), std::string::npos) << surprise[0];

  const auto leftover = FixtureFailures([] {
    FakeSetup setup;
    setup.dialogs.Answer(MsgResult::Yes);
    EXPECT_EQ(setup.Start(), std::nullopt);
  });
  ASSERT_EQ(leftover.size(), 1u);
  EXPECT_NE(leftover[0].find("1 queued answer(s) never taken"), std::string::npos) << leftover[0];

  EXPECT_TRUE(FixtureFailures([] {
                FakeSetup setup;
                setup.strictDialogs = false;
                setup.RemoveConfigFile("kwwizard.bmp");
                setup.Start();
              }).empty());
}

// Clicks attached to message pumps happen during start-up's pumps; a click
// no person could make fails the test.
TEST(FakeSetup, ClicksHappenAtTheirPump) {
  FakeSetup setup;
  std::vector<int> clickedAt;
  setup.form.Form.SetVisible(true);  // start-up runs before the window is shown
  setup.form.Bevel1.onClick = [&] { clickedAt.push_back(setup.dialogs.pumps); };
  setup.ClickAtPump(2, setup.form.Bevel1);
  EXPECT_EQ(setup.Start(), std::nullopt);
  EXPECT_EQ(clickedAt, std::vector<int>{2});

  const auto refused = FixtureFailures([] {
    FakeSetup hidden;
    hidden.form.BtnBack.SetVisible(false);
    hidden.ClickAtPump(1, hidden.form.BtnBack);
    hidden.Start();
  });
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("BtnBack cannot be clicked at pump 1"), std::string::npos) << refused[0];
}

}  // namespace
}  // namespace kw::test
