// The Add/Remove Programs entry: values, types and order under either root,
// the old entry named after the application, and a failure that the run
// survives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/add_remove_entry.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Copies kAppDir into a std::string so the expected strings below can be built with "+".
const std::string kApp = kAppDir;
// Setup lines that ask for an Add/Remove entry; the test below expects SupportLink's <AppName> to
// come out as the application's name in HelpLink, and MainExecutable to become DisplayIcon.
const char* kEntrySetup =
    "Uninstall=1\r\nShowAddRemove=1\r\nGUID={5E1F}\r\nCompanyName=Maker Ltd\r\nWebSite=https://maker.example/\r\n"
    "SupportLink=https://maker.example/help/<AppName>\r\nMainExecutable=<InstallDir>\\app.exe\r\n";

// "name: type = data" for every value of the key, in the order they were made.
std::vector<std::string> ValuesOf(EngineRun& run, RegRoot root, const std::string& path, bool view64) {
  std::vector<std::string> lines;
  // Map turns the path into the one the fake keeps for the chosen view, so a 64-bit run is looked
  // up where the engine wrote it.
  fake::FakeRegistry::Node* node = run.registry.Find(root, run.registry.Map(root, path, view64));
  // A missing key yields one telling line, so ElementsAre prints the path instead of failing
  // against an empty list.
  if (node == nullptr) return {"<no key " + path + ">"};
  for (const auto& [name, value] : node->values) {
    if (value.type == RegType::Dword) {
      lines.push_back(name + ": dword = " + std::to_string(value.dword));
    } else {
      // Every type other than Dword and String prints as "other", so a value written with the
      // wrong string type fails the "sz" expectations.
      lines.push_back(name + ": " + (value.type == RegType::String ? "sz" : "other") + " = " + value.text);
    }
  }
  return lines;
}

std::vector<std::string> RegistryKeyLines(EngineRun& run) {
  std::vector<std::string> lines;
  // The uninstall data file in the run's work folder; each value of its RegistryKeys section holds
  // one key's full text as recorded for the uninstaller.
  const IniDocument data(run.fake.profile(), run.WorkDir() + "\\kwuninstall.ini");
  for (const std::string& key : data.ReadKeys("RegistryKeys")) lines.push_back(data.ReadString("RegistryKeys", key));
  return lines;
}

// One root setup: admin and x64 become the Admin= and x64= script lines; root, keyPath and the
// view pick where the key is looked up; fullName is the recorded text.
struct RootCase {
  bool admin;
  bool x64;
  RegRoot root;
  const char* keyPath;
  const char* fullName;
};

TEST(AddRemoveEntry, ValuesTypesAndOrderUnderEitherRoot) {
  // A non-administrator gets the entry under HKEY_CURRENT_USER with "Software" spelled as there;
  // the 64-bit case differs only in the view used to find the key, and its recorded name is the
  // same.
  const RootCase cases[] = {
      {true, false, RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}"},
      {true, true, RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}"},
      {false, false, RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}",
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}"},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.fullName + std::string(c.x64 ? " (64-bit view)" : ""));
    EngineRun run;
    run.Script(std::string(kEntrySetup) + "Admin=" + (c.admin ? "1" : "0") + "\r\nx64=" + (c.x64 ? "1" : "0") +
                   "\r\n",
               "[Files]\r\n0=" + kApp + "\\app.exe?0?OVERWRITE?YES\r\n");
    run.AddPayload(0, "app.exe", std::string(5000, 'x'));
    ASSERT_TRUE(run.StartWizard());
    // Set after StartWizard and before Install, so InstallDate is this day written as year, month
    // and day in eight digits.
    run.system.now = LocalDateTime{2026, 2, 3, 4, 5, 6, 0};
    // Overrides FilesSize so EstimatedSize is known: 5000 / 1024 = 4.88, written as 4.
    run.SetScriptValue("Setup", "FilesSize", "5000");

    // The test requires Install to return nullopt.
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_THAT(ValuesOf(run, c.root, c.keyPath, c.x64),
                ElementsAre("DisplayName: sz = Test App", "DisplayVersion: sz = 1.0",
                            "DisplayIcon: sz = " + kApp + "\\app.exe", "InstallLocation: sz = " + kApp,
                            "EstimatedSize: dword = 4", "InstallDate: sz = 20260203",
                            "HelpLink: sz = https://maker.example/help/Test App", "Publisher: sz = Maker Ltd",
                            "UninstallString: sz = " + kApp + "\\Uninstall.exe",
                            "URLInfoAbout: sz = https://maker.example/", "NoModify: dword = 1",
                            "NoRepair: dword = 1", "NoRemove: dword = 0"));
    // Exactly the text of the key, as the uninstaller will open it.
    EXPECT_THAT(RegistryKeyLines(run), ElementsAre(c.fullName));
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

TEST(AddRemoveEntry, EstimatedSizeTruncatesTowardZero) {
  // Kilobytes are FilesSize / 1024 cut toward zero: 1023 gives 0, 2047 gives 1, and -3000 gives
  // -2, which the dword holds as its unsigned bit pattern.
  const std::pair<const char*, uint32_t> cases[] = {
      {"0", 0}, {"1023", 0}, {"1024", 1}, {"2047", 1}, {"-3000", static_cast<uint32_t>(-2)}};
  for (const auto& [filesSize, kilobytes] : cases) {
    SCOPED_TRACE(filesSize);
    EngineRun run;
    // No MainExecutable line, which is why DisplayIcon must be absent.
    run.Script("Uninstall=1\r\nShowAddRemove=1\r\nGUID={5E1F}\r\n");
    ASSERT_TRUE(run.StartWizard());
    run.SetScriptValue("Setup", "FilesSize", filesSize);
    ASSERT_EQ(run.Install(), std::nullopt);
    const auto value = run.registry.Value(RegRoot::LocalMachine,
                                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}",
                                          "EstimatedSize");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dword, kilobytes);
    // No main program: no icon.
    EXPECT_FALSE(run.registry
                     .Value(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}",
                            "DisplayIcon")
                     .has_value());
  }
}

TEST(AddRemoveEntry, OldEntryNamedAfterTheApplicationIsRemoved) {
  EngineRun run;
  run.Script(kEntrySetup);
  ASSERT_TRUE(run.StartWizard());
  const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // An entry named after AppName, which the install must delete along with every key under it.
  run.registry.PutString(RegRoot::LocalMachine, uninstallKey + "Test App", "DisplayName", "Test App 0.9");
  // Keys below the old entry go with it.
  run.registry.PutString(RegRoot::LocalMachine, uninstallKey + "Test App\\Modules\\Core", "Size", "1");
  // A sibling entry with another name, which must survive.
  run.registry.PutString(RegRoot::LocalMachine, uninstallKey + "Other App", "DisplayName", "Other");
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_FALSE(run.registry.HasKey(RegRoot::LocalMachine, uninstallKey + "Test App"));
  EXPECT_TRUE(run.registry.HasKey(RegRoot::LocalMachine, uninstallKey + "Other App"));
  EXPECT_TRUE(run.registry.HasKey(RegRoot::LocalMachine, uninstallKey + "{5E1F}"));
  EXPECT_FALSE(run.form.state.errorsOccurred) << run.registry.Dump();
}

TEST(AddRemoveEntry, EmptyApplicationNameNeverTouchesTheUninstallKeyItself) {
  EngineRun run;
  run.Script("Uninstall=1\r\nShowAddRemove=1\r\nGUID={5E1F}\r\n");
  ASSERT_TRUE(run.StartWizard());
  // With AppName empty, the old-entry name would be the Uninstall key itself.
  run.SetScriptValue("Setup", "AppName", "");
  const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  // Puts a default value on the Uninstall key so it exists before the run; the checks then need
  // the new entry under it and no error flagged.
  run.registry.PutString(RegRoot::LocalMachine, uninstallKey, "", "");
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_TRUE(run.registry.HasKey(RegRoot::LocalMachine, uninstallKey + "\\{5E1F}"));
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

TEST(AddRemoveEntry, FailureIsReportedAndTheRunGoesOn) {
  // The same failure runs once with a window and once silent; only the message box differs.
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with window");
    EngineRun run;
    // Admin=0 sends the entry to HKEY_CURRENT_USER, where FailSet below makes writing the key
    // fail.
    run.Script("Uninstall=1\r\nShowAddRemove=1\r\nAdmin=0\r\nGUID={5E1F}\r\n",
               "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
    run.AddPayload(0, "a.txt", "a");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = silent;
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1F}";
    run.registry.FailSet(RegRoot::CurrentUser, key);
    // The fake dialogs answer the one error box with Ok; the silent run shows none.
    if (!silent) run.dialogs.Answer(MsgResult::Ok);

    ASSERT_EQ(run.Install(), std::nullopt);
    const std::string fullName = "HKEY_CURRENT_USER\\" + key;
    // The failure is the last log line, so nothing after it in Install writes to the log.
    EXPECT_EQ(run.LogLines().back(), "Error registry key: " + fullName);
    EXPECT_TRUE(run.form.state.errorsOccurred);
    EXPECT_EQ(run.dialogs.boxes.size(), silent ? 0u : 1u);
    if (!silent) {
      EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating registry key:\r\n" + fullName);
      EXPECT_EQ(run.dialogs.boxes[0].request.caption, "Setup");
      EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
    }
    // Nothing recorded for a key that was not written; the files still placed.
    EXPECT_TRUE(RegistryKeyLines(run).empty());
    // The uninstall data and uninstaller are still placed after the registry failure.
    EXPECT_TRUE(run.files.FileExists(kApp + "\\Uninstall.ini"));
    EXPECT_TRUE(run.files.FileExists(kApp + "\\Uninstall.exe"));
  }
}

}  // namespace
}  // namespace kw::test
