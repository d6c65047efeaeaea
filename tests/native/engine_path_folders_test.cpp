// Folder creation for a file path (drives and shares, recording, failure)
// and the short form of a long path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/path_folders.h"
#include "engine/uninstall_data.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// Reads [Folders] from the in-memory uninstall data as "key=value" lines, in the order ReadKeys
// gives.
std::vector<std::string> FolderLines(EngineRun& run) {
  std::vector<std::string> lines;
  const IniDocument& data = run.form.state.uninstallData;
  for (const std::string& key : data.ReadKeys("Folders")) lines.push_back(key + "=" + data.ReadString("Folders", key));
  return lines;
}

// uninstall sets whether the run keeps uninstall data; record is the flag passed to
// CreatePathFolders. Lines appear only when both are true.
struct FolderCase {
  const char* name;
  bool uninstall, record;
  std::vector<std::string> recorded;
};

// The last path part is taken as a file name and never made a folder. C:\Base already exists, so
// only a and a\b are created and recorded, outermost first.
TEST(PathFolders, MissingFoldersCreatedOutermostFirstAndRecordedWhenAsked) {
  const FolderCase cases[] = {
      {"recorded", true, true, {"0=C:\\Base\\a", "1=C:\\Base\\a\\b"}},
      {"record not asked", true, false, {}},
      {"no uninstall data", false, true, {}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    ASSERT_TRUE(run.StartWizard());
    run.form.state.uninstall = c.uninstall;
    // Opened after the flag is set, so the data matches the case's uninstall setting.
    OpenUninstallData(run.form);
    // Existing folders are neither created nor recorded.
    run.files.MakeFolders("C:\\Base");
    EXPECT_TRUE(CreatePathFolders(run.form, "C:\\Base\\a\\b\\file.txt", c.record));
    EXPECT_TRUE(run.files.FolderExists("C:\\Base\\a\\b"));
    EXPECT_FALSE(run.files.FolderExists("C:\\Base\\a\\b\\file.txt"));
    EXPECT_EQ(FolderLines(run), c.recorded);
  }
}

// For a UNC path, \\server\share counts as the root, so the first folder created and recorded is
// dir.
TEST(PathFolders, ShareStartsBelowTheServer) {
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.form.state.uninstall = true;
  OpenUninstallData(run.form);
  run.files.AddShare("server", "share");
  EXPECT_TRUE(CreatePathFolders(run.form, "\\\\server\\share\\dir\\sub\\file.txt", true));
  EXPECT_TRUE(run.files.FolderExists("\\\\server\\share\\dir\\sub"));
  EXPECT_THAT(FolderLines(run), ElementsAre("0=\\\\server\\share\\dir", "1=\\\\server\\share\\dir\\sub"));
  EXPECT_TRUE(run.LogLines().empty());
}

TEST(PathFolders, FailureNamesTheFolderAndKeepsWhatWasCreated) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with window");
    EngineRun run;
    ASSERT_TRUE(run.StartWizard());
    run.form.state.uninstall = true;
    run.form.state.silentSetup = silent;
    OpenUninstallData(run.form);
    run.files.FailMakeFolder("C:\\New\\bad");
    // One box is expected when a window is shown; the answer queued here closes it.
    if (!silent) run.dialogs.Answer(MsgResult::Ok);
    EXPECT_FALSE(CreatePathFolders(run.form, "C:\\New\\bad\\deeper\\f.txt", true));
    // The log names the folder that failed, not the file; deeper is never attempted.
    EXPECT_THAT(run.LogLines(), ElementsAre("Error dir: C:\\New\\bad"));
    // C:\New was made before the failure and stays recorded, so the uninstaller can remove it.
    EXPECT_THAT(FolderLines(run), ElementsAre("0=C:\\New"));
    EXPECT_EQ(run.dialogs.boxes.size(), silent ? 0u : 1u);
    // What the failure means is the caller's business.
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

// The bare drive is the first folder tested: a missing drive is named as
// the folder that cannot be created, and nothing is recorded.
TEST(PathFolders, MissingDriveIsTheFolderNamed) {
  // Silent, so the failing drive produces no box.
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.form.state.uninstall = true;
  run.form.state.silentSetup = true;
  OpenUninstallData(run.form);
  EXPECT_FALSE(CreatePathFolders(run.form, "Q:\\App\\f.txt", true));
  EXPECT_THAT(run.LogLines(), ElementsAre("Error dir: Q:"));
  EXPECT_TRUE(FolderLines(run).empty());
  // The same run goes on after the failure, so the earlier failure leaves no state behind.
  EXPECT_TRUE(CreatePathFolders(run.form, "C:\\App\\f.txt", true)) << "an existing drive is there";
  EXPECT_THAT(FolderLines(run), ElementsAre("0=C:\\App"));
}

// Paths up to 60 characters are unchanged. A longer one keeps its head, then "\..\" and the file
// name. A 61-character path keeps "C:\Program Files\Application", and a path with only the drive
// above the file yields "C:\" then "\..\", a doubled backslash.
TEST(ShortenPath, LongPathsKeepThreeLevelsAboveTheFile) {
  const std::string sixty = "C:\\Program Files\\Application\\Components\\Libraries\\module.dll";
  // Pins the boundary: exactly 60 characters stays whole, while the next case, at 61, is
  // shortened.
  ASSERT_EQ(sixty.size(), 60u);
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"C:\\short\\file.txt", "C:\\short\\file.txt"},
      {sixty, sixty},
      {sixty + "x", "C:\\Program Files\\Application\\..\\module.dllx"},
      {"C:\\P\\Q\\R\\S\\" + std::string(60, 'n') + ".ext", "C:\\P\\Q\\..\\" + std::string(60, 'n') + ".ext"},
      {"C:\\" + std::string(70, 'f'), "C:\\\\..\\" + std::string(70, 'f')},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(ShortenPath(path), shown) << path;
}

}  // namespace
}  // namespace kw::test
