#include "fake_setup.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kw::test
