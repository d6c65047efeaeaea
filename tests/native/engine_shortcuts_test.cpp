// Shortcuts: every field of a record on the saved link, the program-menu
// choices that skip records, the folders made and recorded on the way, and
// the failures that let the run go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// The expected folders are fixed by the fake environment; kQuickLaunch is the roaming AppData
// folder that ShortcutRun puts in the registry, plus the Quick Launch subpath.
const std::string kApp = kAppDir;
const std::string kGroup = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Test App";
const std::string kDesktop = "C:\\Users\\Test\\Desktop";
const std::string kQuickLaunch =
    "C:\\Users\\Test\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick "
    "Launch";

struct ShortcutRun : EngineRun {
  // Uninstall=1 by default, so the run records the folders and links it makes; the records are
  // placed under [Shortcuts].
  explicit ShortcutRun(const std::string &records, const std::string &setupKeys = "Uninstall=1\r\n") {
    Script(setupKeys, "[Shortcuts]\r\n" + records);
    // Start-up reads AppData from this key to find the quick-launch folder, so the key must be set
    // before StartWizard.
    registry.PutString(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       "AppData", "C:\\Users\\Test\\AppData\\Roaming");
  }
  // Turns on silent mode after start-up. Tests that expect a message box call StartWizard instead
  // and answer the box themselves.
  bool Begin() {
    if (!StartWizard()) return false;
    form.state.silentSetup = true;
    return true;
  }
  // Reads the kwuninstall.ini file that the finished run saved in the work folder and returns only
  // the values, in the order ReadKeys gives them.
  std::vector<std::string> Lines(const char *section) {
    std::vector<std::string> lines;
    const IniDocument data(fake.profile(), WorkDir() + "\\kwuninstall.ini");
    for (const std::string &key : data.ReadKeys(section)) lines.push_back(data.ReadString(section, key));
    return lines;
  }
  // The paths of the saved links, in the order the fake shell received them.
  std::vector<std::string> LinkPaths() const {
    std::vector<std::string> paths;
    for (const auto &saved : shell.links) paths.push_back(saved.path);
    return paths;
  }
};

TEST(Shortcuts, EveryFieldReachesTheLink) {
  // The eight fields, separated by *?, are: link path, target, description, arguments, working
  // folder, icon file, icon index and show mode. Placeholders such as <AppName> and <InstallDir>
  // are expanded in every field.
  ShortcutRun run(
      "app=<ProgramGroup>\\<AppName>.lnk*?<InstallDir>\\app.exe*?Runs "
      "<AppName>*?/open \"<InstallDir>\\a b.txt\""
      "*?<InstallDir>\\work*?<InstallDir>\\app.ico*?2*?maximize\r\n");
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  ASSERT_EQ(run.shell.links.size(), 1u);
  const auto &[path, link] = run.shell.links[0];
  EXPECT_EQ(path, kGroup + "\\Test App.lnk");
  EXPECT_EQ(link.target, kApp + "\\app.exe");
  EXPECT_EQ(link.description, "Runs Test App");
  EXPECT_EQ(link.arguments, "/open \"" + kApp + "\\a b.txt\"");
  EXPECT_EQ(link.workingFolder, kApp + "\\work");
  EXPECT_EQ(link.iconFile, kApp + "\\app.ico");
  EXPECT_EQ(link.iconIndex, 2);
  // The show mode "maximize" becomes show command 3.
  EXPECT_EQ(link.showCommand, 3);
  EXPECT_TRUE(run.files.FileExists(path));
  // The group folder was made for the link and is recorded, then the link.
  EXPECT_THAT(run.Lines("Folders"), ElementsAre(kGroup));
  // The uninstaller files are recorded first, during start-up, and the link is recorded after its
  // folder was made.
  EXPECT_THAT(run.Lines("Files"), ElementsAre(kApp + "\\Uninstall.exe", kApp + "\\Uninstall.ini", path));
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

TEST(Shortcuts, ShowModeIconIndexAndWorkingFolder) {
  struct Case {
    const char *iconIndex;
    const char *mode;
    bool targetExists;
    const char *workingFolder;
    int expectedIndex;
    int expectedShow;
    std::string expectedFolder;
  };
  // In these cases, "x" gives icon index 0, "$10" is read as hexadecimal and gives 16, "hide"
  // gives 7 just as MINIMIZE does, and an unknown mode gives 1, the same as Normal. An empty
  // working folder becomes the target's folder only when the target exists.
  const Case cases[] = {
      {"0", "Normal", true, "", 0, 1, kApp},   // the target's folder when the field is empty
      {"x", "MINIMIZE", false, "", 0, 7, ""},  // no folder for a target that is not there
      {"-1", "hide", true, "C:\\Work", -1, 7, "C:\\Work"},
      {"$10", "Maximize", true, "", 16, 3, kApp},
      {"", "anything", true, "", 0, 1, kApp},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.iconIndex) + " " + c.mode);
    ShortcutRun run(std::string("0=C:\\Links\\a.lnk*?") + kApp + "\\app.exe*?*?*?" + c.workingFolder + "*?*?" +
                    c.iconIndex + "*?" + c.mode + "\r\n");
    // The content does not matter; the target only needs to exist.
    if (c.targetExists) run.files.PutFile(kApp + "\\app.exe", "MZ");
    ASSERT_TRUE(run.Begin());
    ASSERT_EQ(run.Install(), std::nullopt);
    ASSERT_EQ(run.shell.links.size(), 1u);
    const ShellLinkData &link = run.shell.links[0].link;
    EXPECT_EQ(link.iconIndex, c.expectedIndex);
    EXPECT_EQ(link.showCommand, c.expectedShow);
    EXPECT_EQ(link.workingFolder, c.expectedFolder);
    EXPECT_EQ(link.iconFile, "");
  }
}

TEST(Shortcuts, RecordsWithoutExactlyEightFieldsAreIgnored) {
  // The record named seven ends with a separator and nothing after it, and it is still skipped. So
  // an empty last field does not make up an eighth field, and a skipped record is not an error.
  ShortcutRun run(
      "seven=C:\\Links\\7.lnk*?C:\\app.exe*?*?*?*?*?0*?\r\n"
      "nine=C:\\Links\\9.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal*?x\r\n"
      "eight=C:\\Links\\8.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n");
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.LinkPaths(), ElementsAre("C:\\Links\\8.lnk"));
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

TEST(Shortcuts, ProgramMenuChoicesSkipRecords) {
  const std::string records =
      "group=<ProgramGroup>\\App.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n"
      "uninstall=<programgroup>\\Uninstall.lnk*?C:\\un.exe*?*?*?*?*?0*?"
      "Normal\r\n"
      "desk=<Desktop>\\App.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n"
      "common=<COMMONDESKTOP>\\App.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n"
      "quick=<QuickLaunch>\\App.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n"
      "other=C:\\Links\\App.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n";
  const std::string group = kGroup + "\\App.lnk", uninstall = kGroup + "\\Uninstall.lnk", desk = kDesktop + "\\App.lnk",
                    common = "C:\\Users\\Public\\Desktop\\App.lnk", quick = kQuickLaunch + "\\App.lnk",
                    other = "C:\\Links\\App.lnk";
  struct Case {
    const char *name;
    bool noGroup, desktop, quickLaunch;
    std::vector<std::string> made;
  };
  // Start-up shows and ticks the desktop and quick-launch boxes because
  // records name those folders; the user may then change them.
  const Case cases[] = {
      {"everything chosen", false, true, true, {group, uninstall, desk, common, quick, other}},
      {"no program group", true, true, true, {desk, common, quick, other}},
      {"no desktop icons, in any letter case", false, false, true, {group, uninstall, quick, other}},
      {"no quick launch", false, true, false, {group, uninstall, desk, common, other}},
      {"nothing optional", true, false, false, {other}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutRun run(records);
    ASSERT_TRUE(run.Begin());
    ASSERT_TRUE(run.form.CheckDesktop.Visible());
    ASSERT_TRUE(run.form.CheckQuick.Visible());
    // CheckBox2 ticked means no program group, so every <ProgramGroup> record is skipped,
    // including the uninstall link. Unticking the desktop box skips both the user and the common
    // desktop records.
    run.form.CheckBox2.SetChecked(c.noGroup);
    run.form.CheckDesktop.SetChecked(c.desktop);
    run.form.CheckQuick.SetChecked(c.quickLaunch);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_THAT(run.LinkPaths(), ::testing::ElementsAreArray(c.made));
  }
}

TEST(Shortcuts, HiddenBoxesPlayNoPart) {
  // No record names the desktop at start-up, so its box stays hidden; an
  // unticked hidden box must not skip a record added later.
  ShortcutRun run("0=C:\\Links\\a.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n");
  ASSERT_TRUE(run.Begin());
  ASSERT_FALSE(run.form.CheckDesktop.Visible());
  // Written into the work-folder script after start-up, so the desktop box stays hidden and
  // unticked.
  run.SetScriptValue("Shortcuts", "1", "<Desktop>\\b.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal");
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.LinkPaths(), ElementsAre("C:\\Links\\a.lnk", kDesktop + "\\b.lnk"));
}

TEST(Shortcuts, WithoutUninstallDataNothingIsRecorded) {
  // Uninstall=0, so the folder C:\Links\New is made for the link but neither it nor the link is
  // recorded.
  ShortcutRun run("0=C:\\Links\\New\\a.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n", "Uninstall=0\r\n");
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.LinkPaths(), ElementsAre("C:\\Links\\New\\a.lnk"));
  EXPECT_THAT(run.Lines("Folders"), ElementsAre());
  EXPECT_THAT(run.Lines("Files"), ElementsAre());
}

TEST(Shortcuts, FolderThatCannotBeMadeIsReportedAndTheNextRecordMade) {
  ShortcutRun run(
      "0=C:\\Links\\Deep\\a.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n"
      "1=C:\\Other\\b.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n");
  // Only the deeper folder fails. C:\Links is made and recorded before the failure.
  run.files.FailMakeFolder("C:\\Links\\Deep");
  // StartWizard instead of Begin, so the run is not silent and shows the error box, which Ok
  // answers.
  ASSERT_TRUE(run.StartWizard());
  run.dialogs.Answer(MsgResult::Ok);
  ASSERT_EQ(run.Install(), std::nullopt);
  ASSERT_EQ(run.dialogs.boxes.size(), 1u);
  // The <#> markers in the language file's message become CRLF line breaks, and %s becomes the
  // folder path.
  EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating directory:\r\nC:\\Links\\Deep");
  EXPECT_THAT(run.LogLines(), ElementsAre("Error dir: C:\\Links\\Deep"));
  EXPECT_THAT(run.LinkPaths(), ElementsAre("C:\\Other\\b.lnk"));
  // The folder made before the failure stays recorded.
  EXPECT_THAT(run.Lines("Folders"), ElementsAre("C:\\Links", "C:\\Other"));
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

TEST(Shortcuts, LinkThatCannotBeSavedIsReportedAndNotRecorded) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with window");
    ShortcutRun run("0=C:\\Links\\a.lnk*?C:\\app.exe*?*?*?*?*?0*?Normal\r\n");
    // Creating the link file fails. The error is logged in both modes, and a box appears only when
    // the window is shown.
    run.files.FailCreate("C:\\Links\\a.lnk");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = silent;
    if (!silent) run.dialogs.Answer(MsgResult::Ok);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_THAT(run.LogLines(), ElementsAre("Error file: C:\\Links\\a.lnk"));
    ASSERT_EQ(run.dialogs.boxes.size(), silent ? 0u : 1u);
    if (!silent) {
      EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating shortcut:");
      EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
    }
    // The failed link is missing from [Files]; only the uninstaller files recorded at start-up
    // remain.
    EXPECT_THAT(run.Lines("Files"), ElementsAre(kApp + "\\Uninstall.exe", kApp + "\\Uninstall.ini"));
    EXPECT_TRUE(run.form.state.errorsOccurred);
  }
}

}  // namespace
}  // namespace kw::test
