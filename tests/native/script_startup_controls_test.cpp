// The controls that start-up fills from the script: page flags, the
// shortcut and association check boxes, and the variables evaluated twice.
#include <gtest/gtest.h>

#include "fake_setup.h"

namespace kw::test {
namespace {

// A [Shortcuts] record naming a desktop folder (also <CommonDesktop>) shows
// and ticks CheckDesktop; <QuickLaunch> in any letter case shows CheckQuick.
TEST(StartUpControls, ShortcutCheckBoxesFollowTheRecords) {
  struct Case {
    const char* shortcuts;
    bool desktop, quick;
  } cases[] = {
      {"", false, false},
      {"0=<CommonDesktop>\\App.lnk*?<InstallDir>\\a.exe\r\n", true, false},
      {"0=<ProgramGroup>\\App.lnk*?x\r\n1=<quicklaunch>\\App.lnk*?x\r\n", false, true},
      {"0=<Desktop>\\App.lnk*?x\r\n1=<QuickLaunch>\\App.lnk*?x\r\n", true, true},
      {"0=<StartMenu>\\Desktop\\App.lnk*?x\r\n", false, false},
  };
  for (const Case& c : cases) {
    FakeSetup setup;
    setup.script = DefaultScript() + "[Shortcuts]\r\n" + c.shortcuts;
    ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
    EXPECT_EQ(setup.form.CheckDesktop.Visible(), c.desktop) << c.shortcuts;
    EXPECT_EQ(setup.form.CheckDesktop.Checked(), c.desktop) << c.shortcuts;
    EXPECT_EQ(setup.form.CheckQuick.Visible(), c.quick) << c.shortcuts;
    EXPECT_EQ(setup.form.CheckQuick.Checked(), c.quick) << c.shortcuts;
  }
}

// Pages 2 to 8 and the finish page follow their [Setup] keys (default 0);
// the language page needs more than one language file.
TEST(StartUpControls, PageFlagsFromTheScript) {
  FakeSetup setup;
  setup.script = DefaultScript() + "DialogWelcome=1\r\nDialogReadme=2\r\nDialogDestinationFolder=0x1\r\n"
                                   "DialogReady=yes\r\nDialogFinish=1\r\n";
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  PageFlags expected;
  for (const Page page : {Page::Welcome, Page::Readme, Page::Destination, Page::Finish}) expected.Set(page, true);
  EXPECT_EQ(setup.form.state.pageFlags, expected);
}

// The destination is the expanded InstallationPath; the association check
// box shows only with an [Extensions] section.
TEST(StartUpControls, DestinationAndAssociationBox) {
  FakeSetup setup;
  setup.script = "[Setup]\r\nUpgradeMode=1\r\nAppName=Tool\r\nAppVersion=2\r\nInstallationPath=<ProgramFiles64>\\<AppName>\\\r\n"
                 "[Extensions]\r\n0=abc*?Tool file\r\n";
  setup.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                           "ProgramFilesDir", "C:\\Program Files");
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  EXPECT_EQ(setup.form.Edit1.Text(), "C:\\Program Files\\Tool\\");
  EXPECT_TRUE(setup.form.CheckAssociate.Visible());
  EXPECT_TRUE(setup.form.CheckAssociate.Checked());
  // The fixture's English file has no [ShortcutsFolder] 6: the caption is empty.
  EXPECT_EQ(setup.form.CheckAssociate.Text(), "");
}

// The variables are evaluated twice; the second pass replaces the first.
TEST(StartUpControls, SecondVariablesPassReplacesTheFirst) {
  FakeSetup setup;
  setup.script = DefaultScript() + "[Variables]\r\n0=<A>*?HKLM\\SOFTWARE\\X*?A*?STRING*?one\r\n"
                                   "1=<B>*?HKLM\\SOFTWARE\\X*?B*?STRING*?<A>-two\r\n";
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  EXPECT_EQ(setup.form.state.variablesList, (std::vector<std::string>{"<A>?one", "<B>?one-two"}));
}

}  // namespace
}  // namespace kw::test
