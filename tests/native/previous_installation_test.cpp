// An installed copy of the product: left alone, demanded, removed with its
// uninstaller (which goes on as KWUninstall.exe), or installed over; and the
// uninstaller that does not start or does not end.
#include <gtest/gtest.h>

#include "wizard/pages.h"

#include "engine_run_support.h"
#include "setup/previous_installation.h"

namespace kw::test {
namespace {

constexpr const char* kGuid = "{ABCD-1234}";
constexpr const char* kOldDir = "C:\\Program Files\\Old Test App";
const std::string kOldUninstaller = std::string(kOldDir) + "\\Uninstall.exe";
const std::string kMachineEntry = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;
const std::string kUserEntry = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;

std::string UpgradeLanguageFile() {
  return ReplaceAll(RunLanguageFile(), "[Messages]\r\n",
                    "[Messages]\r\n"
                    "11=Remove the installed %s first?\r\n"
                    "25=%s is not found on your computer.\r\n");
}

struct UpgradeSetup : FakeSetup {
  explicit UpgradeSetup(const std::string& keys) {
    SetConfigFile("Englishkw.lng", UpgradeLanguageFile());
    // No UpgradeMode=1 here: the step is to run.
    script = "[Setup]\r\nAppName=Test App\r\nAppVersion=2.0\r\nGUID=" + std::string(kGuid) +
             "\r\nWebSite=https://example.com\r\nInstallationPath=C:\\Program "
             "Files\\Test App\r\n"
             "ProgramGroup=Test App\r\n" +
             keys;
  }
  // An installed copy: its entry, uninstaller and uninstall data.
  void InstallOld(RegRoot root = RegRoot::LocalMachine, const std::string& name = kGuid) {
    const std::string base = root == RegRoot::LocalMachine ? "SOFTWARE" : "Software";
    registry.PutString(root, base + "\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name, "UninstallString",
                       kOldUninstaller);
    files.PutFile(kOldUninstaller, Bytes("MZ"));
  }
  // The old uninstaller removes the copy; its continuation runs for `polls`
  // polls.
  void UninstallerRemoves(int polls = 0) {
    system.programs[kOldUninstaller].onRun = [this, polls] {
      registry.DeleteKey(RegRoot::LocalMachine, kMachineEntry, false);
      files.RemoveFile(kOldUninstaller);
      if (polls > 0) system.processes.push_back({"KWUninstall.exe", 77});
      remainingPolls = polls;
    };
    dialogs.OnEveryPump([this] {
      if (remainingPolls > 0 && --remainingPolls == 0) system.processes.clear();
    });
  }
  int remainingPolls = 0;
};

// The four outcomes by UpgradeMode, PromptUninstall and DisableUpdate.
TEST(PreviousInstallation, OutcomesBySettings) {
  struct Case {
    const char* what;
    const char* keys;
    bool installed;
    bool silent;
    std::optional<int> code;  // nullopt: the wizard opens
    std::vector<std::string> boxes;
    size_t uninstallerRuns;
  } cases[] = {
      {"UpgradeMode 1 ignores everything", "UpgradeMode=1\r\n", true, false, std::nullopt, {}, 0},
      {"nothing installed, update not required", "DisableUpdate=0\r\n", false, false, std::nullopt, {}, 0},
      {"nothing installed, update required",
       "",
       false,
       false,
       kExitRequirementNotMet,
       {"Test App is not found on your computer.\r\n\r\nhttps://example.com"},
       0},
      {"nothing installed, update required, silent", "", false, true, kExitRequirementNotMet, {}, 0},
      {"installed, removal declined",
       "DisableUpdate=0\r\n",
       true,
       false,
       kExitCancelled,
       {"Remove the installed Test App first?"},
       0},
      {"installed, removed",
       "DisableUpdate=0\r\n",
       true,
       false,
       std::nullopt,
       {"Remove the installed Test App first?"},
       1},
      {"installed, removed silently", "DisableUpdate=0\r\n", true, true, kExitSuccess, {}, 1},
      {"installed, removed, update required",
       "",
       true,
       false,
       kExitRequirementNotMet,
       {"Remove the installed Test App first?", "Test App is not found on your computer.\r\n\r\nhttps://example.com"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpgradeSetup setup(c.keys);
    if (c.installed) setup.InstallOld();
    setup.UninstallerRemoves();
    if (c.silent) setup.system.arguments = {"/S"};
    setup.dialogs.responder = [](const MessageRequest& box) -> std::optional<MsgResult> {
      return box.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    };
    if (c.code == kExitCancelled) {
      setup.dialogs.responder = nullptr;
      setup.dialogs.Answer(MsgResult::No);
    }
    EXPECT_EQ(setup.Start(), c.code);
    std::vector<std::string> texts;
    for (const auto& box : setup.dialogs.boxes) {
      texts.push_back(box.request.text);
      EXPECT_EQ(box.request.caption, "Setup - Test App 2.0");
      EXPECT_EQ(box.request.icon, MsgIcon::Warning);
    }
    EXPECT_EQ(texts, c.boxes);
    ASSERT_EQ(setup.system.started.size(), c.uninstallerRuns);
    if (c.uninstallerRuns > 0) {
      EXPECT_EQ(setup.system.started[0].commandLine, "\"" + kOldUninstaller + "\" " + (c.silent ? "/S" : ""));
      EXPECT_EQ(setup.system.started[0].folder, std::string(kOldDir) + "\\");
    }
    EXPECT_TRUE(setup.form.Edit1.Enabled());
  }
}

// The setup waits for the uninstaller's continuation, polling every 500 ms.
TEST(PreviousInstallation, WaitsForTheContinuingUninstaller) {
  UpgradeSetup setup("DisableUpdate=0\r\n");
  setup.InstallOld();
  setup.UninstallerRemoves(5);
  setup.system.arguments = {"/S"};
  EXPECT_EQ(setup.Start(), kExitSuccess);
  EXPECT_EQ(setup.remainingPolls, 0);
  EXPECT_GE(setup.system.sleptMs, 4 * 500u + 300u);
}

// Installed over: the old folder, and the old group when it lies in the
// Programs menu the new setup uses, are taken and locked.
TEST(PreviousInstallation, InstallOverTakesFolderAndGroup) {
  const std::string common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  struct Case {
    const char* userMenu;
    bool groupLocked;
  } cases[] = {{"UserMenu=1\r\n", true}, {"UserMenu=0\r\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userMenu);
    UpgradeSetup setup(std::string("PromptUninstall=0\r\nDialogProgramGroup=1\r\n") + c.userMenu);
    setup.InstallOld();
    setup.files.PutFile(std::string(kOldDir) + "\\Uninstall.ini",
                        Bytes("[General]\r\nProgramGroupDir=" + common + "\\Old Group\r\n"));
    EXPECT_EQ(setup.Start(), std::nullopt);
    EXPECT_EQ(setup.form.Edit1.Text(), kOldDir);
    EXPECT_FALSE(setup.form.Edit1.Enabled());
    EXPECT_FALSE(setup.form.Button4.Enabled());
    EXPECT_EQ(setup.form.ComboBox1.Enabled(), !c.groupLocked);
    EXPECT_EQ(setup.form.CheckBox2.Enabled(), !c.groupLocked);
    EXPECT_EQ(setup.form.ComboBox1.Text(), c.groupLocked ? "Old Group" : "Test App");
    if (c.groupLocked) {
      // Not even once its page is shown: the menu's folders are no choice.
      setup.files.MakeFolders(common + "\\Other Tools");
      ShowPage(setup.form, Page::ProgramGroup, PageDirection::Forward);
      EXPECT_EQ(setup.form.ComboBox1.Items(), std::vector<std::string>{"Old Group"});
    }
    EXPECT_TRUE(setup.system.started.empty());
  }
}

// Where the entry is looked for: the GUID before the name; a GUID entry
// without UninstallString ends the search in that root; a setup for one user
// finds a machine-wide copy too; an UninstallString with quotes names no file.
TEST(PreviousInstallation, LookupOrder) {
  {
    UpgradeSetup setup("Admin=0\r\n");
    setup.InstallOld(RegRoot::LocalMachine, "Test App");
    setup.dialogs.Answer(MsgResult::No);  // the question shows that it was found
    EXPECT_EQ(setup.Start(), kExitCancelled);
  }
  {
    UpgradeSetup setup("Admin=0\r\nDisableUpdate=0\r\n");
    setup.InstallOld(RegRoot::CurrentUser, "Test App");
    setup.registry.PutString(RegRoot::CurrentUser, kUserEntry, "DisplayName", "no UninstallString");
    EXPECT_EQ(setup.Start(), std::nullopt);
    EXPECT_EQ(FindPreviousUninstaller(setup.form), "");
    EXPECT_TRUE(setup.dialogs.boxes.empty());
  }
  {
    UpgradeSetup setup("DisableUpdate=0\r\n");
    setup.registry.PutString(RegRoot::LocalMachine, kMachineEntry, "UninstallString", "\"" + kOldUninstaller + "\" /x");
    setup.files.PutFile(kOldUninstaller, Bytes("MZ"));
    EXPECT_EQ(setup.Start(), std::nullopt);
    EXPECT_TRUE(setup.dialogs.boxes.empty());
  }
}

// Which entry is found: a setup for all users looks under HKLM, the GUID
// before the name; a setup for one user looks under HKCU first (its own
// per-user copy wins) and then under HKLM, the name before the GUID.
TEST(PreviousInstallation, RootAndOrderOfTheLookup) {
  struct Entry {
    RegRoot root;
    const char* name;
    const char* uninstaller;
  };
  const Entry userGuid{RegRoot::CurrentUser, kGuid, "C:\\U\\Uninstall.exe"};
  const Entry machineGuid{RegRoot::LocalMachine, kGuid, "C:\\MG\\Uninstall.exe"};
  const Entry machineName{RegRoot::LocalMachine, "Test App", "C:\\MN\\Uninstall.exe"};
  const struct {
    const char* what;
    bool admin;
    std::vector<Entry> entries;
    const char* found;
  } cases[] = {
      {"one user: the per-user copy first", false, {machineGuid, userGuid}, userGuid.uninstaller},
      {"all users: the machine's copy", true, {userGuid, machineGuid}, machineGuid.uninstaller},
      {"all users never look at HKCU", true, {userGuid}, ""},
      {"all users: GUID before name", true, {machineName, machineGuid}, machineGuid.uninstaller},
      {"one user, machine copy: name before GUID", false, {machineGuid, machineName}, machineName.uninstaller},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpgradeSetup setup(std::string("UpgradeMode=1\r\nAdmin=") + (c.admin ? "1" : "0") + "\r\n");
    for (const Entry& e : c.entries) {
      const std::string base = e.root == RegRoot::LocalMachine ? "SOFTWARE" : "Software";
      setup.registry.PutString(e.root, base + "\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + e.name,
                               "UninstallString", e.uninstaller);
    }
    ASSERT_EQ(setup.Start(), std::nullopt);
    EXPECT_EQ(FindPreviousUninstaller(setup.form), c.found);
  }
}

// Only UpgradeMode 0 deals with an installed copy; every other value (not
// only 1) leaves it alone, also where an update is demanded.
TEST(PreviousInstallation, UpgradeModeOtherThanZeroSkipsTheStep) {
  for (const char* mode : {"0", "1", "2", "-1", "100"}) {
    SCOPED_TRACE(mode);
    // Installed over when the step runs: no question, the folder is fixed.
    UpgradeSetup setup(std::string("PromptUninstall=0\r\nUpgradeMode=") + mode + "\r\n");
    setup.InstallOld();
    const bool runs = std::string(mode) == "0";
    EXPECT_EQ(setup.Start(), std::nullopt);
    EXPECT_TRUE(setup.dialogs.boxes.empty());
    EXPECT_TRUE(setup.system.started.empty());
    EXPECT_EQ(setup.form.Edit1.Enabled(), !runs);
  }
  // Nothing installed and an update demanded: refused only with mode 0.
  for (const char* mode : {"0", "3"}) {
    SCOPED_TRACE(std::string("nothing installed, mode ") + mode);
    UpgradeSetup setup(std::string("UpgradeMode=") + mode + "\r\n");
    setup.system.arguments = {"/S"};
    EXPECT_EQ(setup.Start(), std::string(mode) == "0" ? kExitRequirementNotMet : kExitSuccess);
  }
}

// An uninstaller that does not start, or leaves the copy in place in a silent
// run, ends the setup with a log line instead of trying again for ever; one
// that does not end is waited for a bounded time, then the user may wait on.
TEST(PreviousInstallation, UninstallerThatFailsIsBounded) {
  {
    UpgradeSetup setup("DisableUpdate=0\r\n");
    setup.InstallOld();
    setup.system.programs[kOldUninstaller].starts = false;
    setup.system.arguments = {"/L"};
    setup.dialogs.Answer(MsgResult::Yes);
    setup.dialogs.Answer(MsgResult::Ok);
    EXPECT_EQ(setup.Start(), kExitRequirementNotMet);
    ASSERT_EQ(setup.dialogs.boxes.size(), 2u);
    EXPECT_EQ(setup.dialogs.boxes[1].request.text,
              "The uninstaller of the installed version could not be "
              "started:\r\n\r\n" +
                  kOldUninstaller);
    EXPECT_NE(setup.LogText().value_or("").find("Error uninstaller: " + kOldUninstaller), std::string::npos);
  }
  {
    UpgradeSetup setup("DisableUpdate=0\r\n");
    setup.InstallOld();  // its uninstaller removes nothing
    setup.system.arguments = {"/S", "/L"};
    EXPECT_EQ(setup.Start(), kExitRequirementNotMet);
    EXPECT_EQ(setup.system.started.size(), 1u);
    EXPECT_NE(setup.LogText().value_or("").find("Error uninstaller: " + kOldUninstaller), std::string::npos);
  }
  for (const bool continuation : {false, true}) {
    SCOPED_TRACE(continuation ? "KWUninstall.exe never ends" : "Uninstall.exe never ends");
    UpgradeSetup silent("DisableUpdate=0\r\n");
    silent.InstallOld();
    if (continuation) {
      silent.system.programs[kOldUninstaller].onRun = [&] { silent.system.processes = {{"kwuninstall.exe", 9}}; };
    } else {
      silent.system.programs[kOldUninstaller].neverEnds = true;
    }
    silent.system.arguments = {"/S"};
    EXPECT_EQ(silent.Start(), kExitRequirementNotMet);
    EXPECT_GE(silent.system.sleptMs, kUninstallerWaitMs);
    EXPECT_LT(silent.system.sleptMs, 2 * kUninstallerWaitMs);
  }
  // In the wizard the user decides: Retry waits another period.
  UpgradeSetup wizard("DisableUpdate=0\r\n");
  wizard.InstallOld();
  wizard.system.programs[kOldUninstaller].neverEnds = true;
  wizard.dialogs.Answer(MsgResult::Yes);
  wizard.dialogs.Answer(MsgResult::Retry);
  wizard.dialogs.Answer(MsgResult::Cancel);
  EXPECT_EQ(wizard.Start(), kExitRequirementNotMet);
  ASSERT_EQ(wizard.dialogs.boxes.size(), 3u);
  EXPECT_EQ(wizard.dialogs.boxes[1].request.buttons, MsgButtons::RetryCancel);
  EXPECT_GE(wizard.system.sleptMs, 2 * kUninstallerWaitMs);
}

}  // namespace
}  // namespace kw::test
