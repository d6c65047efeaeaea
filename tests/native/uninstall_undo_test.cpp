// What the uninstaller undoes, one recorded section at a time, and in which
// order: each case arranges the machine as the setup left it, records the
// change, runs a silent uninstallation and looks at what is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "uninstall_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// Machine-wide environment variables live under this key of HKEY_LOCAL_MACHINE.
constexpr const char* kEnvKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The add/remove entry under the same GUID the fixture records in Uninstall.ini.
constexpr const char* kAddRemoveKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7A2B-TEST}";
constexpr RegRoot kCU = RegRoot::CurrentUser;
constexpr RegRoot kLM = RegRoot::LocalMachine;
constexpr RegRoot kCR = RegRoot::ClassesRoot;

std::string Text(Installed& t, RegRoot root, const std::string& key, const std::string& name) {
  const std::optional<RegValue> value = t.fake.registry().Value(root, key, name);
  return value ? value->text : "<none>";
}

// One parameter: the sections to record, an optional setup of the fake machine done before
// recording, and the checks after the run.
struct UndoCase {
  const char* name;
  std::string sections;
  std::function<void(Installed&)> arrange;
  std::function<void(Installed&)> check;
};

// Lets googletest print the case by its name rather than as raw bytes.
void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class UndoSection : public Installed, public ::testing::WithParamInterface<UndoCase> {};

// Each case runs with the default /S /L; on failure the whole log is printed, and no log line may
// start with "Error".
TEST_P(UndoSection, UndoesWhatWasRecorded) {
  const UndoCase& c = GetParam();
  if (c.arrange) c.arrange(*this);
  Record(c.sections);
  EXPECT_EQ(Run(), 0) << ::testing::PrintToString(Log());
  c.check(*this);
  EXPECT_THAT(LogWith("Error"), ElementsAre());
}

const UndoCase kUndoCases[] = {
    {"FilesAndTheirFolders",
     "[Folders]\r\n0=C:\\Program Files\\Test App\r\n1=C:\\Program Files\\Test App\\docs\r\n"
     "2=C:\\Program Files\\Test App\\docs\\en\r\n3=C:\\Program Files\\Test App\\kept\r\n"
     "[Files]\r\n0=C:\\Program Files\\Test App\\docs\\en\\a.txt\r\n1=C:\\Program Files\\Test App\\app.exe\r\n"
     "2=C:\\Program Files\\Test App\\Uninstall.ini\r\n",
     [](Installed& t) {
       // app.exe is read-only and is still expected to go; kept is recorded as a folder but holds
       // a file of the user.
       t.fake.files().PutFile(t.dir + "\\docs\\en\\a.txt", "a");
       t.fake.files().PutFile(t.dir + "\\app.exe", "MZ");
       t.fake.files().SetAttributes(t.dir + "\\app.exe", kAttrReadOnly);
       t.fake.files().PutFile(t.dir + "\\kept\\user notes.txt", "mine");  // not recorded
     },
     [](Installed& t) {
       // docs\en and then docs become empty and are removed; the data file is recorded too, so
       // kept is all that stays, and the installation folder stays because kept is not empty.
       EXPECT_FALSE(t.fake.files().FolderExists(t.dir + "\\docs"));
       EXPECT_THAT(t.fake.files().Names(t.dir), ElementsAre("kept"));
       EXPECT_TRUE(t.fake.files().FileExists(t.dir + "\\kept\\user notes.txt"));
       EXPECT_EQ(t.fake.system().sleptMs, 0u);  // a folder that holds files is not waited for
     }},
    {"RegistryValuesAndEmptyKeys",
     "[RegistryKeys]\r\n0=HKEY_CURRENT_USER\\Software\\Maker\r\n1=HKEY_CURRENT_USER\\Software\\Maker\\App\r\n"
     "2=HKEY_CURRENT_USER\\Software\\Shared\r\n3=HKCC\\Software\\Odd\r\n"
     "[RegistryValues]\r\n0=HKEY_CURRENT_USER\\Software\\Maker\\App*?Path\r\n"
     "1=HKEY_CURRENT_USER\\Software\\Shared*?\r\n2=HKCC\\Software\\Odd*?X\r\n",
     [](Installed& t) {
       // In a value entry "*?" separates the key from the value name; nothing after it names the
       // default value.
       t.fake.registry().PutString(kCU, "Software\\Maker\\App", "Path", "C:\\x");
       t.fake.registry().PutString(kCU, "Software\\Shared", "", "ours");
       t.fake.registry().PutString(kCU, "Software\\Shared", "Theirs", "kept");
       t.fake.registry().PutString(kCU, "Software\\Odd", "X", "1");
     },
     [](Installed& t) {
       // Maker\App loses its only value and goes, then the emptied Maker goes too; Software was
       // never recorded.
       EXPECT_FALSE(t.fake.registry().HasKey(kCU, "Software\\Maker"));
       EXPECT_EQ(Text(t, kCU, "Software\\Shared", ""), "<none>");
       EXPECT_EQ(Text(t, kCU, "Software\\Shared", "Theirs"), "kept");  // a key with others' values stays
       EXPECT_FALSE(t.fake.registry().HasKey(kCU, "Software\\Odd"));   // an unknown root meant HKCU
       EXPECT_TRUE(t.fake.registry().HasKey(kCU, "Software"));
     }},
    {"AddRemoveEntryGoesWhole", std::string("[RegistryKeys]\r\n0=HKEY_LOCAL_MACHINE\\") + kAddRemoveKey + "\r\n",
     [](Installed& t) {
       // The entry has a value and a subkey of its own, yet being recorded as a key it is removed
       // whole; its Uninstall parent stays.
       t.fake.registry().PutString(kLM, kAddRemoveKey, "DisplayName", "Test App");
       t.fake.registry().PutString(kLM, std::string(kAddRemoveKey) + "\\Extra", "X", "1");
     },
     [](Installed& t) {
       EXPECT_FALSE(t.fake.registry().HasKey(kLM, kAddRemoveKey));
       EXPECT_TRUE(t.fake.registry().HasKey(kLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
     }},
    {"OwnFileTypeGoesWholeOthersStay",
     "[RegistryKeys]\r\n0=HKEY_CLASSES_ROOT\\.tnote\r\n1=HKEY_CLASSES_ROOT\\tnotefile\r\n"
     "2=HKEY_CLASSES_ROOT\\.txt\r\n3=HKEY_CLASSES_ROOT\\txtfile\r\n",
     [](Installed& t) {
       // .tnote and tnotefile, whose command points into the installation folder, are removed with
       // their subkeys.
       t.fake.registry().PutString(kCR, ".tnote", "", "tnotefile");
       t.fake.registry().PutString(kCR, "tnotefile", "", "Test note");
       t.fake.registry().PutString(kCR, "tnotefile\\shell\\open\\command", "",
                                   "C:\\Program Files\\Test App\\app.exe \"%1\"");
       // A type another program took over since: its keys are not ours to delete.
       t.fake.registry().PutString(kCR, ".txt", "", "txtfile");
       t.fake.registry().PutString(kCR, "txtfile\\shell\\open\\command", "", "notepad.exe \"%1\"");
     },
     [](Installed& t) {
       EXPECT_FALSE(t.fake.registry().HasKey(kCR, ".tnote"));
       EXPECT_FALSE(t.fake.registry().HasKey(kCR, "tnotefile"));
       // .txt and txtfile are recorded too but are expected to stay as the other program set them.
       EXPECT_EQ(Text(t, kCR, ".txt", ""), "txtfile");
       EXPECT_EQ(Text(t, kCR, "txtfile\\shell\\open\\command", ""), "notepad.exe \"%1\"");
     }},
    {"IniValuesAndEmptiedSections",
     "[INIValues]\r\n0=C:\\Windows\\app.ini*?Test*?A\r\n1=C:\\Windows\\app.ini*?Test*?B\r\n"
     "2=C:\\Windows\\app.ini*?Shared*?C\r\n3=C:\\Windows\\gone.ini*?X*?Y\r\n",
     [](Installed& t) {
       // Entries are file, section and key joined by "*?"; removing A and B empties [Test], so its
       // header goes as well, while [Shared] keeps the key that was not recorded.
       t.fake.files().PutFile("C:\\Windows\\app.ini", "[Test]\r\nA=1\r\nB=2\r\n[Shared]\r\nC=3\r\nTheirs=4\r\n");
     },
     [](Installed& t) {
       EXPECT_EQ(t.fake.files().ReadText("C:\\Windows\\app.ini"), "[Shared]\r\nTheirs=4\r\n");
       EXPECT_FALSE(t.fake.files().FileExists("C:\\Windows\\gone.ini"));  // not created by undoing
     }},
    {"EnvironmentAddedPartRestoredAndCreated",
     "[Environment]\r\n0=UPATH*?C:\\Tools\r\n1=UINCLUDE*?C:\\Inc\r\n2=WJAVA_HOME*?%SystemDrive%\\jre\r\n"
     "3=DAPP_HOME\r\n4=ULIB*?C:\\Lib\r\n",
     [](Installed& t) {
       // The first letter of each entry picks the undo: U cuts the recorded part out of a list, W
       // writes the recorded value back, D deletes the variable.
       t.fake.registry().PutString(kLM, kEnvKey, "PATH", "C:\\A;C:\\Tools;C:\\B");
       t.fake.registry().PutString(kLM, kEnvKey, "INCLUDE", "C:\\Inc;C:\\Std");
       t.fake.registry().PutString(kLM, kEnvKey, "JAVA_HOME", "C:\\Test\\jre");
       t.fake.registry().PutString(kLM, kEnvKey, "APP_HOME", "C:\\Program Files\\Test App");
       t.fake.registry().PutString(kLM, kEnvKey, "LIB", "C:\\Other");  // the user removed ours already
     },
     [](Installed& t) {
       // The part goes with one separator: "C:\A;C:\Tools;C:\B" becomes "C:\A;C:\B", and a leading
       // "C:\Inc;" leaves "C:\Std".
       EXPECT_EQ(Text(t, kLM, kEnvKey, "PATH"), "C:\\A;C:\\B");
       EXPECT_EQ(Text(t, kLM, kEnvKey, "INCLUDE"), "C:\\Std");
       EXPECT_EQ(Text(t, kLM, kEnvKey, "JAVA_HOME"), "%SystemDrive%\\jre");
       // The written-back value holds a %SystemDrive% reference and is stored as an expandable
       // string.
       EXPECT_EQ(t.fake.registry().Value(kLM, kEnvKey, "JAVA_HOME")->type, RegType::ExpandString);
       EXPECT_EQ(Text(t, kLM, kEnvKey, "APP_HOME"), "<none>");
       EXPECT_EQ(Text(t, kLM, kEnvKey, "LIB"), "C:\\Other");
       // One broadcast announces the environment change for all entries.
       EXPECT_THAT(t.fake.shell().broadcasts, ElementsAre("Environment"));
     }},
    {"FontsComponentsAndTypeLibraries",
     "[Fonts]\r\n0=C:\\Windows\\Fonts\\a.ttf\r\n1=C:\\Windows\\Fonts\\b.ttf\r\n"
     "[ActiveX]\r\n0=C:\\Program Files\\Test App\\x.ocx\r\n1=C:\\Program Files\\Test App\\gone.dll\r\n"
     "[TypeLibrary]\r\n0=C:\\Program Files\\Test App\\x.tlb\r\n",
     [](Installed& t) {
       t.fake.files().PutFile(t.dir + "\\x.ocx", "MZ");
       t.fake.files().PutFile(t.dir + "\\x.tlb", "MSFT");
     },
     [](Installed& t) {
       // Fonts are removed in reverse order of recording, with a single font-change broadcast for
       // both.
       EXPECT_THAT(t.fake.shell().fontsRemoved, ElementsAre("C:\\Windows\\Fonts\\b.ttf", "C:\\Windows\\Fonts\\a.ttf"));
       EXPECT_THAT(t.fake.shell().broadcasts, ElementsAre(fake::FakeShell::kFontChange));
       // gone.dll does not exist, so only x.ocx is unregistered and no error is logged.
       EXPECT_THAT(t.fake.shell().unregistered, ElementsAre(t.dir + "\\x.ocx"));
       EXPECT_THAT(t.fake.shell().typeLibrariesUnregistered, ElementsAre(t.dir + "\\x.tlb"));
     }},
    {"DesktopItemsOnlyWhileStillOurs",
     "[ScreenSaver]\r\n0=C:\\Windows\\system32\\test.scr\r\n"
     "[Wallpaper]\r\n0=C:\\Program Files\\Test App\\old.bmp\r\n1=C:\\Program Files\\Test App\\sky.bmp\r\n",
     [](Installed& t) {
       // The screen saver value differs from the recorded path only in case and still counts as
       // ours; sky.bmp is the wallpaper shown.
       t.fake.registry().PutString(kCU, "Control Panel\\Desktop", "SCRNSAVE.EXE", "C:\\WINDOWS\\SYSTEM32\\TEST.SCR");
       t.fake.registry().PutString(kCU, "Control Panel\\Desktop", "Wallpaper", "C:\\Program Files\\Test App\\sky.bmp");
     },
     [](Installed& t) {
       // The screen saver value is deleted, the wallpaper value emptied rather than deleted, and
       // the desktop wallpaper set once to nothing.
       EXPECT_EQ(Text(t, kCU, "Control Panel\\Desktop", "SCRNSAVE.EXE"), "<none>");
       EXPECT_EQ(Text(t, kCU, "Control Panel\\Desktop", "Wallpaper"), "");
       EXPECT_THAT(t.fake.shell().wallpapers, ElementsAre(""));  // once: old.bmp was no longer shown
     }},
    {"ChosenSinceByTheUserStays",
     "[ScreenSaver]\r\n0=C:\\Windows\\system32\\test.scr\r\n[Wallpaper]\r\n0=C:\\Program Files\\Test App\\sky.bmp\r\n",
     [](Installed& t) {
       // The user chose other items since, so neither value nor the desktop may be touched.
       t.fake.registry().PutString(kCU, "Control Panel\\Desktop", "SCRNSAVE.EXE", "C:\\Windows\\system32\\other.scr");
       t.fake.registry().PutString(kCU, "Control Panel\\Desktop", "Wallpaper", "C:\\Users\\Test\\cat.jpg");
     },
     [](Installed& t) {
       EXPECT_EQ(Text(t, kCU, "Control Panel\\Desktop", "SCRNSAVE.EXE"), "C:\\Windows\\system32\\other.scr");
       EXPECT_EQ(Text(t, kCU, "Control Panel\\Desktop", "Wallpaper"), "C:\\Users\\Test\\cat.jpg");
       EXPECT_THAT(t.fake.shell().wallpapers, ElementsAre());
     }},
    {"CommandsBeforeAndAfter",
     "[ExecBeforeUninstall]\r\n0=C:\\Program Files\\Test App\\stop.exe*?/quiet*?HIDE*?YES\r\n"
     "1=C:\\Program Files\\Test App\\notes.txt*?*?MAXIMIZE*?NO\r\n"
     "2=C:\\Program Files\\Test App\\tray.exe*?*?MINIMIZE*?NO\r\n"
     "[ExecAfterUninstall]\r\n0=C:\\Windows\\cleanup.exe*?\"C:\\Program Files\\Test App\"*?NORMAL*?yes\r\n",
     [](Installed& t) {
       // Entries are program, arguments, show mode and wait flag, joined by "*?".
       t.fake.system().programs[t.dir + "\\notes.txt"].starts = false;   // a document: the shell opens it
       t.fake.system().programs[t.dir + "\\tray.exe"].neverEnds = true;  // never waited for
     },
     [](Installed& t) {
       const auto& started = t.fake.system().started;
       // notes.txt does not count among the started programs, so three remain.
       ASSERT_EQ(started.size(), 3u);
       // As the setup starts them: the program quoted, in its own folder.
       EXPECT_EQ(started[0].commandLine, "\"" + t.dir + "\\stop.exe\" /quiet");
       EXPECT_EQ(started[0].folder, t.dir);
       // HIDE is expected as show mode 0.
       EXPECT_EQ(started[0].showMode, 0);
       EXPECT_EQ(started[1].commandLine, "\"" + t.dir + "\\tray.exe\"");
       // MINIMIZE gives 2; tray.exe never ends and its wait flag is NO, so it is not waited for.
       EXPECT_EQ(started[1].showMode, 2);
       // The after command comes last, its arguments as recorded, in its program's folder; NORMAL
       // gives 1 and the lower-case yes is accepted.
       EXPECT_EQ(started[2].commandLine, "\"C:\\Windows\\cleanup.exe\" \"C:\\Program Files\\Test App\"");
       EXPECT_EQ(started[2].folder, "C:\\Windows");
       EXPECT_EQ(started[2].showMode, 1);
       ASSERT_EQ(t.fake.shell().opened.size(), 1u);
       // The document is opened through the shell, in its own folder.
       EXPECT_EQ(t.fake.shell().opened[0].file, t.dir + "\\notes.txt");
       EXPECT_EQ(t.fake.shell().opened[0].folder, t.dir);
     }},
};

// Names each instance after its case, so a failure reports e.g. FilesAndTheirFolders.
INSTANTIATE_TEST_SUITE_P(Sections, UndoSection, ::testing::ValuesIn(kUndoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty folder that another process holds (the console host of a command
// that has just ended lets go of it a moment later) is tried again for a
// while, then reported.
TEST_F(Installed, AnEmptyFolderInUseIsTriedAgainForAWhileThenReported) {
  // Only the data file is recorded in the folder, so once it goes the folder is empty but held;
  // the run ends with code 5 and one "Error dir:" line.
  Record("[Folders]\r\n0=" + dir + "\r\n[Files]\r\n0=" + DataFile() + "\r\n");
  fake.files().MarkInUse(dir);
  EXPECT_EQ(Run(), 5);
  EXPECT_THAT(LogWith("Error dir: "), ElementsAre("Error dir: " + dir));
  // The retries are bounded: at least two seconds of waiting and no more than thirty.
  EXPECT_GE(fake.system().sleptMs, 2000u);
  EXPECT_LE(fake.system().sleptMs, 30000u);
}

// One line of each kind, and the log tells the order: the commands before,
// the last kind of change first, the folders last, the commands after.
TEST_F(Installed, UndoesInReverseOrderOfRecording) {
  // x.tlb is recorded both as a file and as a type library; it is unregistered before the files
  // are removed.
  fake.files().PutFile(dir + "\\a.txt", "a");
  fake.files().PutFile(dir + "\\b.txt", "b");
  fake.files().PutFile(dir + "\\x.tlb", "t");
  fake.files().PutFile("C:\\Windows\\app.ini", "[S]\r\nK=1\r\n");
  fake.registry().PutString(kCU, "Software\\Maker", "V", "1");
  fake.registry().PutString(kCU, "Control Panel\\Desktop", "Wallpaper", "C:\\w.bmp");
  fake.registry().PutString(kLM, kEnvKey, "APP_HOME", "x");
  Record(
      "[ExecBeforeUninstall]\r\n0=before.exe\r\n[Folders]\r\n0=" + dir + "\r\n[Files]\r\n0=" + dir +
      "\\a.txt\r\n1=" + dir + "\\x.tlb\r\n2=" + dir + "\\b.txt\r\n3=" + DataFile() +
      "\r\n[RegistryKeys]\r\n0=HKEY_CURRENT_USER\\Software\\Maker\r\n"
      "[RegistryValues]\r\n0=HKEY_CURRENT_USER\\Software\\Maker*?V\r\n[INIValues]\r\n0=C:\\Windows\\app.ini*?S*?K\r\n"
      "[Environment]\r\n0=DAPP_HOME\r\n[Fonts]\r\n0=C:\\f.ttf\r\n[TypeLibrary]\r\n0=" +
      dir + "\\x.tlb\r\n[Wallpaper]\r\n0=C:\\w.bmp\r\n[ExecAfterUninstall]\r\n0=after.exe\r\n");
  ASSERT_EQ(Run(), 0);
  // The silent run logs the question with %n as a space and its own Yes; then come the commands
  // before, the sections from last recorded to first, the files in reverse order, the folder, the
  // commands after and the exit code.
  EXPECT_THAT(Log(), ElementsAre("Uninstall: " + dir, "Application: Test App 1.0",
                                 "Message box (Yes/No): Remove Test App? All of it.", "Answer of the silent run: Yes",
                                 "Command run: \"before.exe\"", "Wallpaper reset: C:\\w.bmp",
                                 "Type library unregistered: " + dir + "\\x.tlb", "Font removed: C:\\f.ttf",
                                 "Environment restored: APP_HOME", "INI value removed: C:\\Windows\\app.ini [S] K",
                                 "Registry value removed: HKEY_CURRENT_USER\\Software\\Maker\\V",
                                 "Registry key removed: HKEY_CURRENT_USER\\Software\\Maker",
                                 "File removed: " + DataFile(), "File removed: " + dir + "\\b.txt",
                                 "File removed: " + dir + "\\x.tlb", "File removed: " + dir + "\\a.txt",
                                 "Folder removed: " + dir, "Command run: \"after.exe\"", "Exit code: 0"));
}

}  // namespace
}  // namespace kw::test
