// The uninstall data: header sections, the numbered lines of the run, the
// files placed beside the application, and continuing an old document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/uninstall_data.h"
#include "engine_run_support.h"
#include "script/placeholders.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kApp = kAppDir;

// The "key=value" lines of one section of an INI text, in file order.
std::vector<std::string> SectionLines(const std::string& ini, const std::string& section) {
  // Lines are collected for every header that matches, so a section that appears twice contributes
  // the lines of both, in file order.
  std::vector<std::string> lines;
  // Stays false until the first header, so lines before any header are ignored. It is reset by
  // every later header line.
  bool inside = false;
  size_t pos = 0;
  while (pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    // A last line with no trailing newline runs to the end of the text.
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(pos, end - pos);
    // Strips the CR of a CR LF ending, so "0=a\r" is returned as "0=a" and the header comparison
    // is not thrown off.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skips past the newline. On the last line pos becomes ini.size() + 1, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.front() == '[') {
      // The whole header line, brackets included, is checked with EqualsNoCase against
      // "[section]". Any other header turns collection off.
      inside = EqualsNoCase(line, "[" + section + "]");
    } else if (inside && !line.empty()) {
      // Blank lines inside a section are dropped by the !line.empty() test above, so they never
      // count as entries.
      lines.push_back(line);
    }
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Header: the uninstaller's and updater's texts, then [General] in its order,
// with the keys that depend on the Uninstall and Updater settings.

struct HeaderCase {
  // Passed to SCOPED_TRACE, so a failing case can be told apart from the others.
  const char* name;
  // Placed before the keys shared by every case, so each case only adds the settings under test.
  std::string setupKeys;
  std::vector<std::string> uninstallAndUpdaterKeys;  // expected after ProgramGroupDir
};

TEST(UninstallHeader, GeneralKeysInOrderAsTheSettingsAsk) {
  // First case: <AppName> and <AppVersion> in the addresses come out as "Test App" and "1.0", a
  // missing UninstallRestart is written as 0, and SilentUninstall=1 appears as SilentMode=1.
  // Second case: without VisitUninstallPage the given address is dropped. Third case: without
  // Uninstall only UpdateURL follows ProgramGroupDir, yet [Messages] and [Updater] are still
  // expected.
  const HeaderCase cases[] = {
      {"uninstall data with a visit page and the updater",
       "Uninstall=1\r\nVisitUninstallPage=1\r\nUninstallURL=https://example.com/<AppName>\r\nUninstallForce=1\r\n"
       "SilentUninstall=1\r\nUpdater=1\r\nUpdateURL=https://example.com/update/<AppVersion>\r\n",
       {"UninstallURL=https://example.com/Test App", "UninstallForce=1", "UninstallRestart=0", "SilentMode=1",
        "UpdateURL=https://example.com/update/1.0"}},
      {"no visit page: the address stays empty",
       "Uninstall=1\r\nUninstallURL=https://example.com/\r\nUninstallRestart=1\r\n",
       {"UninstallURL=", "UninstallForce=0", "UninstallRestart=1", "SilentMode=0"}},
      {"no uninstall data: the document is still written", "Updater=1\r\nUpdateURL=u\r\n", {"UpdateURL=u"}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    // MainExecutable uses <AppName>, which is why "MainExecutable=Test App.exe" is expected.
    run.Script(c.setupKeys + "GUID={1234}\r\nAdmin=0\r\nx64=1\r\nMainExecutable=<AppName>.exe\r\nUserMenu=0\r\n");
    ASSERT_TRUE(run.StartWizard());
    // The spaces around the folder and its trailing backslash are typed on purpose. The expected
    // InstallDir=kApp shows they are trimmed.
    run.form.Edit1.SetText("  " + kApp + "\\ ");
    run.form.ComboBox1.SetText("Test Group");
    // An empty optional from Install is what these tests take as success.
    ASSERT_EQ(run.Install(), std::nullopt);

    const std::string ini = run.Text(run.WorkDir() + "\\kwuninstall.ini");
    EXPECT_THAT(SectionLines(ini, "Messages"),
                ElementsAre("0=Test App Uninstall", "1=Remove Test App?", "2=Removed.", "3=Visit our page?",
                            "4=Close Test App first.", "5=Restart now?", "6=You need administrator rights."));
    EXPECT_THAT(SectionLines(ini, "Updater"),
                ElementsAre("0=U0", "1=U1", "2=U2", "3=U3", "4=U4", "5=U5", "6=U6", "7=U7", "8=Test App U8"));
    // With UserMenu=0 the group is expected under <ProgramsMenu>. value_or("?") makes an
    // unresolved placeholder fail the comparison instead of throwing.
    std::vector<std::string> general = {"AppName=Test App", "AppVersion=1.0", "GUID={1234}", "Admin=0", "x64=1",
                                        "MainExecutable=Test App.exe", "InstallDir=" + kApp,
                                        "ProgramGroupDir=" +
                                            ResolvePlaceholder(run.form, "<ProgramsMenu>").value_or("?") +
                                            "\\Test Group"};
    general.insert(general.end(), c.uninstallAndUpdaterKeys.begin(), c.uninstallAndUpdaterKeys.end());
    // ElementsAreArray checks count and order, so an extra, missing or moved key fails.
    EXPECT_THAT(SectionLines(ini, "General"), ElementsAreArray(general));
  }
}

TEST(UninstallHeader, AllUsersProgramsFolderAndNoEmptyMainExecutable) {
  EngineRun run;
  // No UserMenu and no MainExecutable key in the script. The group is expected under
  // <CommonProgramsMenu>, and no MainExecutable line may be written at all.
  run.Script("Uninstall=1\r\n");
  ASSERT_TRUE(run.StartWizard());
  run.form.ComboBox1.SetText("Group");
  ASSERT_EQ(run.Install(), std::nullopt);
  const std::vector<std::string> general = SectionLines(run.Text(run.WorkDir() + "\\kwuninstall.ini"), "General");
  EXPECT_THAT(general, ::testing::Contains("ProgramGroupDir=" +
                                           ResolvePlaceholder(run.form, "<CommonProgramsMenu>").value_or("?") +
                                           "\\Group"));
  // rfind(prefix, 0) returns 0 only when the line starts with the prefix, so any line beginning
  // "MainExecutable=" fails.
  for (const std::string& line : general) EXPECT_NE(line.rfind("MainExecutable=", 0), 0u) << line;
}

// ---------------------------------------------------------------------------
// Numbered lines of a fresh installation, and the files placed at the end.

TEST(UninstallLines, FreshInstallationRecordsCreatedThingsInOrder) {
  EngineRun run;
  // Record 1 ends in "no" while records 0 and 2 end in "YES" and "Yes". The expectations below
  // leave out b.txt and its folder kept.
  run.Script("Uninstall=1\r\nUpdater=1\r\n", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n1=" + kApp +
                                                 "\\kept\\b.txt?0?OVERWRITE?no\r\n2=" + kApp +
                                                 "\\x\\y\\c.txt?0?OVERWRITE?Yes\r\n");
  run.AddPayload(0, "a.txt", "a");
  run.AddPayload(1, "b.txt", "b");
  run.AddPayload(2, "c.txt", "c");
  run.SetConfigFile("KWUpdater.exe", "updater bytes");
  ASSERT_TRUE(run.StartWizard());
  // Because the parent already exists, the recorded folders start at kApp itself.
  run.files.MakeFolders("C:\\Program Files");

  ASSERT_EQ(run.Install(), std::nullopt);
  const std::string ini = run.Text(kApp + "\\Uninstall.ini");
  // Folders are numbered parents first: x is listed before x\y.
  EXPECT_THAT(SectionLines(ini, "Folders"),
              ElementsAre("0=" + kApp, "1=" + kApp + "\\x", "2=" + kApp + "\\x\\y"));
  // Payload files keep their record order. The uninstaller, its data and the updater follow at the
  // end.
  EXPECT_THAT(SectionLines(ini, "Files"),
              ElementsAre("0=" + kApp + "\\a.txt", "1=" + kApp + "\\x\\y\\c.txt", "2=" + kApp + "\\Uninstall.exe",
                          "3=" + kApp + "\\Uninstall.ini", "4=" + kApp + "\\Updater.exe"));
  EXPECT_EQ(run.Text(kApp + "\\Uninstall.exe"), Bin(MakeVersionedPe({1, 0, 0, 0})));
  EXPECT_EQ(run.Text(kApp + "\\Updater.exe"), "updater bytes");
  // The copy beside the application must match the work-folder document byte for byte.
  EXPECT_EQ(run.Text(kApp + "\\Uninstall.ini"), run.Text(run.WorkDir() + "\\kwuninstall.ini"));
}

TEST(UninstallLines, WithoutUninstallFlagNothingButTheUpdaterIsPlaced) {
  EngineRun run;
  run.Script("Updater=1\r\nShowAddRemove=1\r\nGUID={99}\r\n", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "a.txt", "a");
  run.SetConfigFile("KWUpdater.exe", "updater bytes");
  ASSERT_TRUE(run.StartWizard());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_FALSE(run.files.FileExists(kApp + "\\Uninstall.ini"));
  EXPECT_FALSE(run.files.FileExists(kApp + "\\Uninstall.exe"));
  EXPECT_EQ(run.Text(kApp + "\\Updater.exe"), "updater bytes");
  // ShowAddRemove=1 without Uninstall=1 must leave no Add/Remove key.
  EXPECT_FALSE(run.registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{99}"));
  // The document in the work folder knows no files: nothing asked to record them.
  EXPECT_THAT(SectionLines(run.Text(run.WorkDir() + "\\kwuninstall.ini"), "Files"),
              ElementsAre("0=" + kApp + "\\Updater.exe"));
}

TEST(UninstallLines, UninstallerRecordIsReplacedOnlyAtTheEnd) {
  for (const bool uninstall : {true, false}) {
    SCOPED_TRACE(uninstall ? "uninstall data" : "no uninstall data");
    EngineRun run;
    // Record 0 names the uninstaller through <InstallDir> and has no payload. Only record 1 gets
    // one.
    run.Script(uninstall ? "Uninstall=1\r\n" : "",
               "[Files]\r\n0=<InstallDir>\\Uninstall.exe?0?OVERWRITE?YES\r\n1=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
    run.AddPayload(1, "a.txt", "a");
    ASSERT_TRUE(run.StartWizard());
    // An uninstaller is already present before the run.
    run.files.PutFile(kApp + "\\Uninstall.exe", "old uninstaller");
    ASSERT_EQ(run.Install(), std::nullopt);
    // No cabinet for the placeholder: the next record still finds its own.
    EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
    // Without uninstall data, even the file that was there before is gone afterwards. With it, the
    // file holds the built uninstaller.
    EXPECT_EQ(run.files.FileExists(kApp + "\\Uninstall.exe"), uninstall);
    if (uninstall) {
      EXPECT_EQ(run.Text(kApp + "\\Uninstall.exe"), Bin(MakeVersionedPe({1, 0, 0, 0})));
    }
  }
}

// ---------------------------------------------------------------------------
// An upgrade into the folder of a previous installation continues its
// document: old lines stay, new ones follow, nothing is listed twice.

const char* kOldDocument =
    "[General]\r\nMainExecutable=C:\\Program Files\\Test App\\old.exe\r\n"
    "[Folders]\r\n0=C:\\Program Files\\Test App\r\n"
    "[Files]\r\n0=C:\\Program Files\\Test App\\old.txt\r\n1=C:\\Program Files\\Test App\\Uninstall.exe\r\n"
    "2=C:\\Program Files\\Test App\\Uninstall.ini\r\n"
    "[RegistryKeys]\r\n0=hkey_local_machine\\software\\microsoft\\windows\\currentversion\\uninstall\\{77}\r\n"
    "[Wallpaper]\r\n0=C:\\Windows\\old.bmp\r\n";

TEST(UninstallContinue, OldLinesStayAndNewOnesFollow) {
  EngineRun run;
  // GUID {77} is the key the old document lists in lower case.
  run.Script("Uninstall=1\r\nShowAddRemove=1\r\nGUID={77}\r\n",
             "[Files]\r\n0=" + kApp + "\\new\\new.txt?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "new.txt", "new");
  ASSERT_TRUE(run.StartWizard());
  // kOldDocument spells its paths as C:\Program Files\Test App, and the expectations spell the
  // same paths through kApp.
  run.files.PutFile(kApp + "\\Uninstall.ini", kOldDocument);
  run.form.Edit1.SetText(kApp);
  // A set and disabled folder field, with an Uninstall.ini in that folder, makes the run continue
  // the old document. FixedFolderWithoutOldDocumentStartsAFreshOne shows the case without one.
  run.form.Edit1.SetEnabled(false);

  ASSERT_EQ(run.Install(), std::nullopt);
  const std::string ini = run.Text(kApp + "\\Uninstall.ini");
  // kApp keeps number 0 from the old document, and only the new sub-folder is added, as 1.
  EXPECT_THAT(SectionLines(ini, "Folders"), ElementsAre("0=" + kApp, "1=" + kApp + "\\new"));
  // Uninstall.exe and Uninstall.ini are already listed, so they are not repeated, and new.txt
  // takes the next number, 3.
  EXPECT_THAT(SectionLines(ini, "Files"),
              ElementsAre("0=" + kApp + "\\old.txt", "1=" + kApp + "\\Uninstall.exe", "2=" + kApp + "\\Uninstall.ini",
                          "3=" + kApp + "\\new\\new.txt"));
  // The Add/Remove key was listed by the old setup, in other letters.
  EXPECT_EQ(SectionLines(ini, "RegistryKeys").size(), 1u);
  // Sections the run never touches are carried over unchanged.
  EXPECT_THAT(SectionLines(ini, "Wallpaper"), ElementsAre("0=C:\\Windows\\old.bmp"));
  // The old main program still names the entry's icon.
  const auto icon = run.registry.Value(RegRoot::LocalMachine,
                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{77}", "DisplayIcon");
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->text, kApp + "\\old.exe");
}

TEST(UninstallContinue, FixedFolderWithoutOldDocumentStartsAFreshOne) {
  EngineRun run;
  run.Script("Uninstall=1\r\n", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "a.txt", "a");
  ASSERT_TRUE(run.StartWizard());
  run.form.Edit1.SetText(kApp);
  run.form.Edit1.SetEnabled(false);
  ASSERT_EQ(run.Install(), std::nullopt);
  // Numbering starts at 0, as in a fresh document.
  EXPECT_THAT(SectionLines(run.Text(kApp + "\\Uninstall.ini"), "Files"), ElementsAre("0=" + kApp + "\\a.txt"));
}

TEST(UninstallContinue, AddUninstallEntryListsAValueOnce) {
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.files.PutFile(kApp + "\\Uninstall.ini", kOldDocument);
  run.form.Edit1.SetText(kApp);
  run.form.Edit1.SetEnabled(false);
  // Called directly without Install. The counters then hold the number of lines each counted
  // section of the old document already has.
  OpenUninstallData(run.form);
  EXPECT_EQ(run.form.state.counters.folders, 1);
  EXPECT_EQ(run.form.state.counters.files, 3);
  EXPECT_EQ(run.form.state.counters.registryKeys, 1);
  EXPECT_EQ(run.form.state.counters.registryValues, 0);

  // Differs from the old line only in letter case, so no line is added for it.
  AddUninstallEntry(run.form, "Wallpaper", "c:\\windows\\OLD.BMP");
  AddUninstallEntry(run.form, "Wallpaper", "C:\\Windows\\new.bmp");
  // The same value again, which ends up listed once.
  AddUninstallEntry(run.form, "Wallpaper", "C:\\Windows\\new.bmp");
  AddUninstallEntry(run.form, "Fonts", "C:\\Windows\\Fonts\\a.ttf");
  AppendUninstallLine(run.form, CountedSection::Files, kApp + "\\twice.txt");
  // Files is a counted section, so both calls add a line, numbered 3 and 4 after the three old
  // ones.
  AppendUninstallLine(run.form, CountedSection::Files, kApp + "\\twice.txt");
  // The run saves the document at its end; this test ends it here.
  ASSERT_TRUE(run.form.state.uninstallData.Save());
  const std::string ini = run.Text(run.WorkDir() + "\\kwuninstall.ini");
  EXPECT_THAT(SectionLines(ini, "Wallpaper"), ElementsAre("0=C:\\Windows\\old.bmp", "1=C:\\Windows\\new.bmp"));
  EXPECT_THAT(SectionLines(ini, "Fonts"), ElementsAre("0=C:\\Windows\\Fonts\\a.ttf"));
  // The counted sections take no notice of duplicates.
  EXPECT_THAT(SectionLines(ini, "Files"), ::testing::Contains("3=" + kApp + "\\twice.txt"));
  EXPECT_THAT(SectionLines(ini, "Files"), ::testing::Contains("4=" + kApp + "\\twice.txt"));
}

// The document is held in memory while the run builds it: its file in the
// work folder is written once, whole, at the end (through the profile
// functions each of thousands of lines would rewrite the whole file), fresh
// or continuing an old document.
TEST(UninstallLines, DocumentIsWrittenOnceAtTheEnd) {
  for (const bool continuing : {false, true}) {
    SCOPED_TRACE(continuing ? "continuing an old document" : "fresh document");
    EngineRun run;
    std::string records = "[Files]\r\n";
    // i % 4 spreads the twenty files over d0 to d3. For example, f19 lands in d3 because 19 % 4 =
    // 3.
    for (int i = 0; i < 20; ++i) {
      records += std::to_string(i) + "=" + kApp + "\\d" + std::to_string(i % 4) + "\\f" + std::to_string(i) +
                 ".txt?0?OVERWRITE?YES\r\n";
      run.AddPayload(i, "f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    run.Script("Uninstall=1\r\n", records);
    ASSERT_TRUE(run.StartWizard());
    run.files.MakeFolders("C:\\Program Files");
    if (continuing) {
      run.files.PutFile(kApp + "\\Uninstall.ini", kOldDocument);
      run.form.Edit1.SetText(kApp);
      run.form.Edit1.SetEnabled(false);
    }
    // Clearing the journal here means only events from Install are counted.
    run.fake.journal().Clear();
    ASSERT_EQ(run.Install(), std::nullopt);

    const std::string data = run.WorkDir() + "\\kwuninstall.ini";
    int profileWrites = 0, fileWrites = 0;
    for (const fake::ChangeEvent& event : run.fake.journal().Events()) {
      // Only events on the work-folder document count, with the path compared through
      // EqualsNoCase.
      if (!EqualsNoCase(event.subject, data)) continue;
      // Each comparison adds 1 when it is true and 0 otherwise.
      profileWrites += event.kind == fake::change::kIniValueWritten;
      fileWrites += event.kind == fake::change::kFileWritten;
    }
    EXPECT_EQ(profileWrites, 0);
    EXPECT_EQ(fileWrites, 1);

    const std::string ini = run.Text(kApp + "\\Uninstall.ini");
    EXPECT_EQ(ini, run.Text(data));
    const std::vector<std::string> files = SectionLines(ini, "Files");
    // A continued document lists the uninstaller and its data already.
    const size_t old = continuing ? 3 : 0;
    // A fresh document has 20 + 2 = 22 lines: the files plus Uninstall.exe and Uninstall.ini. A
    // continued one has 3 + 20 = 23, because those two are among the old lines.
    ASSERT_EQ(files.size(), old + (continuing ? 20 : 22));
    EXPECT_EQ(files[old], std::to_string(old) + "=" + kApp + "\\d0\\f0.txt");
    EXPECT_EQ(files[old + 19], std::to_string(old + 19) + "=" + kApp + "\\d3\\f19.txt");
    if (!continuing) {
      EXPECT_EQ(files[21], "21=" + kApp + "\\Uninstall.ini");
    }
    // The application's folder (recorded before or now) and its four sub-folders.
    EXPECT_EQ(SectionLines(ini, "Folders").size(), 5u);
  }
}

}  // namespace
}  // namespace kw::test
