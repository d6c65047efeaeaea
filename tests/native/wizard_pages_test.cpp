// The wizard's pages: which page shows for which page flags in either
// direction, what each page is filled with, and a whole run clicked through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wizard/exit.h"
#include "wizard/page_checks.h"
#include "wizard_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// ---------------------------------------------------------------------------
// ShowPage skips disabled pages in the direction of the move; Back is hidden
// on the first enabled page, Next says Install on the last one before the
// installation (or I Agree on a licence page without the check box).

struct SkipCase {
  const char* name;
  const char* pages;  // flags of pages 1..8 and the finish flag
  Page from;
  PageDirection direction;
  bool acceptAgreement;
  Page shown;
  bool backVisible;
  const char* nextCaption;
  bool nextEnabled;
};

TEST(ShowPage, SkipsDisabledPagesAndSetsTheButtons) {
  const auto fwd = PageDirection::Forward, back = PageDirection::Backward;
  const SkipCase cases[] = {
      {"all pages, first", "111111111", Page::Language, fwd, false, Page::Language, false, "&Next >", true},
      {"one language: welcome first", "011111111", Page::Language, fwd, false, Page::Welcome, false, "&Next >", true},
      {"forward skip to destination", "010001001", Page::Licence, fwd, false, Page::Destination, true, "&Install", true},
      {"backward skip to welcome", "010001001", Page::UserInfo, back, false, Page::Welcome, false, "&Next >", true},
      {"middle page", "011111111", Page::UserInfo, fwd, false, Page::UserInfo, true, "&Next >", true},
      {"licence last, no check box", "011000001", Page::Licence, fwd, false, Page::Licence, true, "&I Agree", true},
      {"licence with check box", "011000001", Page::Licence, fwd, true, Page::Licence, true, "&Install", false},
      {"ready page alone", "000000011", Page::Language, fwd, false, Page::Ready, false, "&Install", true},
      {"back past disabled pages to the licence", "001000011", Page::ProgramGroup, back, false, Page::Licence, false, "&I Agree", true},
      {"page before the ready page", "010001011", Page::Licence, fwd, false, Page::Destination, true, "&Next >", true},
      {"ready page after others", "010001011", Page::ProgramGroup, fwd, false, Page::Ready, true, "&Install", true},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    run.Script(WizardRun::PageKeys(c.pages) + (c.acceptAgreement ? "AcceptAgreement=1\r\n" : ""));
    ASSERT_TRUE(run.Open());
    run.form.state.pageFlags.Set(Page::Language, c.pages[0] == '1');
    ShowPage(run.form, c.from, c.direction);
    EXPECT_EQ(run.Page(), c.shown);
    EXPECT_EQ(run.form.BtnBack.Visible(), c.backVisible);
    EXPECT_EQ(run.form.BtnNext.Text(), c.nextCaption);
    EXPECT_EQ(run.form.BtnNext.Enabled(), c.nextEnabled);
    EXPECT_TRUE(run.form.BtnCancel.Visible());
  }
}

// The skip rules of the page table: a choice page that is switched off is
// passed over, the installing page always shows, and a switched-off finish
// page shows and is left at once.
TEST(VisitOf, EachPageFollowsItsRule) {
  const struct {
    Page page;
    PageVisit whenOff;
  } cases[] = {{Page::Language, PageVisit::PassOver},     {Page::Welcome, PageVisit::PassOver},
               {Page::Licence, PageVisit::PassOver},      {Page::Readme, PageVisit::PassOver},
               {Page::UserInfo, PageVisit::PassOver},     {Page::Destination, PageVisit::PassOver},
               {Page::ProgramGroup, PageVisit::PassOver}, {Page::Ready, PageVisit::PassOver},
               {Page::Installing, PageVisit::Show},       {Page::Finish, PageVisit::ShowAndLeave}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    PageFlags flags;
    EXPECT_EQ(VisitOf(c.page, flags), c.whenOff);
    flags.Set(c.page, true);
    EXPECT_EQ(VisitOf(c.page, flags), PageVisit::Show);
  }
}

// With one language and no page enabled, the first activation installs at
// once; without a finish page the wizard then leaves without a click.
TEST(ShowPage, NoPagesInstallsAndLeavesWithoutAClick) {
  WizardRun run;
  run.Script(
      "LaunchFile=1\r\nLaunchFileChecked=1\r\nLaunchFileName=<"
      "InstallDir>\\Tool.exe\r\n");
  ASSERT_TRUE(run.Open());
  EXPECT_EQ(run.Activate(), std::nullopt);
  EXPECT_EQ(run.Page(), Page::Finish);
  EXPECT_TRUE(run.form.Closed());
  EXPECT_TRUE(run.form.state.installationCompleted);
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  ASSERT_EQ(run.shell.opened.size(), 1u);
  EXPECT_EQ(run.shell.opened[0].file, "C:\\Program Files\\Test App\\Tool.exe");
  EXPECT_EQ(WizardExitCode(run.form), kExitSuccess);
  // Later activations change nothing.
  run.form.state.currentPage = Page::Welcome;
  EXPECT_EQ(run.Activate(), std::nullopt);
  EXPECT_EQ(run.Page(), Page::Welcome);
}

// ---------------------------------------------------------------------------
// Page contents.

TEST(Pages, PictureAndInnerPagesShowTheirTexts) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("011111111"));
  ASSERT_TRUE(run.Open());
  run.SetScriptValue("Setup", "FilesSize", "8187271");
  run.files.freeBytes['C'] = 1536;

  ShowPage(run.form, Page::Welcome, PageDirection::Forward);
  EXPECT_TRUE(run.form.Panel1.Visible());
  EXPECT_FALSE(run.form.Panel2.Visible());
  EXPECT_FALSE(run.form.ComboLng.Visible());
  EXPECT_EQ(run.form.Label1.Text(), "Welcome to the Test App Setup Wizard");
  EXPECT_THAT(run.form.Label2.Text(), HasSubstr("This will install Test App 1.0 on your computer.\r\n\r\nIt is"));
  EXPECT_EQ(run.focus.Name(), "BtnNext");

  ShowPage(run.form, Page::Destination, PageDirection::Forward);
  EXPECT_FALSE(run.form.Panel1.Visible());
  EXPECT_TRUE(run.form.Panel2.Visible());
  EXPECT_TRUE(run.form.P4.Visible());
  for (Control* other : {&run.form.P1, &run.form.P2, &run.form.P3, &run.form.P5, &run.form.P6, &run.form.P7}) {
    EXPECT_FALSE(other->Visible()) << other->Name();
  }
  EXPECT_EQ(run.form.Text1.Text(), "Select Application Folder");
  EXPECT_EQ(run.form.Label10.Text(), "Setup will install Test App 1.0 in the folder shown below.");
  EXPECT_EQ(run.form.Button4.Text(), "&Browse...");
  EXPECT_EQ(run.form.GroupBox1.Text(), "Destination folder");
  EXPECT_EQ(run.form.LSpaceRequired.Text(), "Required free space: 7.81 MB");
  EXPECT_EQ(run.form.LSpaceFree.Text(), "Available free space: 1.50 KB");

  // A network path is not measured.
  run.form.Edit1.SetText("\\\\server\\share\\App");
  ShowPage(run.form, Page::Destination, PageDirection::Forward);
  EXPECT_EQ(run.form.LSpaceFree.Text(), "Available free space: 0 Byte(s)");
}

TEST(Pages, UserInformationShowsTheAskedFieldsWithTheirMarks) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000010011") +
             "InfoUserName=0\r\nInfoCompany=1\r\nInfoCompanyReq="
             "1\r\nInfoCustom=1\r\nInfoCustomName=Serial\r\n");
  ASSERT_TRUE(run.Open());
  ShowPage(run.form, Page::UserInfo, PageDirection::Forward);
  EXPECT_FALSE(run.form.LUser.Visible());
  EXPECT_FALSE(run.form.EUser.Visible());
  EXPECT_EQ(run.form.LCompany.Text(), "Company:*");
  EXPECT_EQ(run.form.LCustomInfo.Text(), "Serial:");
  EXPECT_TRUE(run.form.ECustomInfo.Visible());
  EXPECT_EQ(run.focus.Name(), "ECompany");
}

TEST(Pages, ReadySummaryListsFolderGroupAndTasks) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000000011"),
             "[Shortcuts]\r\n0=<Desktop>\\App.lnk*?x\r\n[Extensions]\r\n0=txt*?x\r\n");
  ASSERT_TRUE(run.Open());
  ShowPage(run.form, Page::Ready, PageDirection::Forward);
  EXPECT_EQ(run.form.Memo1.Text(),
            "Destination directory:\r\n\tC:\\Program Files\\Test App\r\n\r\n"
            "Start Menu folder:\r\n\tTest App\r\n\r\n"
            "Additional tasks:\r\n\tCreate shortcuts on the "
            "Desktop\r\n\tAssociate program with file type:  .txt\r\n");

  run.form.CheckBox2.SetChecked(true);
  run.form.CheckDesktop.SetChecked(false);
  run.form.CheckAssociate.SetChecked(false);
  ShowPage(run.form, Page::Ready, PageDirection::Forward);
  EXPECT_EQ(run.form.Memo1.Text(), "Destination directory:\r\n\tC:\\Program Files\\Test App\r\n\r\n");
}

// The licence box shows the chosen language's document, else the default
// one; a missing or broken document leaves the box as it was.
TEST(Pages, LicenceDocumentByLanguageWithFallback) {
  const std::string english = "{\\rtf1 English licence}";
  const std::string fallback = "{\\rtf1 Default licence}";
  const struct {
    const char* name;
    bool withEnglish, withDefault;
    std::string defaultBytes;
    std::string shown;
  } cases[] = {
      {"own language", true, true, fallback, english},
      {"default only", false, true, fallback, fallback},
      {"none", false, false, "", ""},
      {"not rich text", false, true, "plain words", ""},
      {"empty file", false, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    run.Script(WizardRun::PageKeys("001000011"));
    if (c.withEnglish) run.SetConfigFile("LEnglish.rtf", english);
    if (c.withDefault) run.SetConfigFile("L(Default).rtf", c.defaultBytes);
    ASSERT_TRUE(run.Open());
    ShowPage(run.form, Page::Licence, PageDirection::Forward);
    EXPECT_EQ(run.form.RichEdit1.Text(), c.shown);
    EXPECT_EQ(run.form.Label4.Text().substr(0, 20), "Please read the foll");
  }
}

// With AcceptAgreement the check box must be ticked before Next works;
// coming back to the page unticks it again.
TEST(Pages, AcceptanceCheckBoxGatesNext) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("011000011") + "AcceptAgreement=1\r\n");
  ASSERT_TRUE(run.Open());
  run.Activate();
  ASSERT_EQ(run.Click(run.form.BtnNext), std::nullopt);
  ASSERT_EQ(run.Page(), Page::Licence);
  EXPECT_FALSE(run.form.BtnNext.Enabled());
  EXPECT_FALSE(run.form.Label11.Visible());
  EXPECT_EQ(run.focus.Name(), "CheckBox1");
  EXPECT_FALSE(run.form.BtnNext.Click());
  run.Click(run.form.CheckBox1);
  EXPECT_TRUE(run.form.BtnNext.Enabled());
  EXPECT_EQ(run.focus.Name(), "BtnNext");
  run.Click(run.form.CheckBox1);
  EXPECT_FALSE(run.form.BtnNext.Enabled());
  run.Click(run.form.CheckBox1);
  run.Click(run.form.BtnBack);
  EXPECT_EQ(run.Page(), Page::Welcome);
  run.Click(run.form.BtnNext);
  EXPECT_FALSE(run.form.CheckBox1.Checked());
  EXPECT_FALSE(run.form.BtnNext.Enabled());
}

// ---------------------------------------------------------------------------
// The finish page.

TEST(FinishPage, SummaryRestartChoiceAndPresetBoxes) {
  const struct {
    const char* name;
    bool errors, restart;
    const char* label2Start;
    const char* label2End;
  } cases[] = {
      {"clean", false, false, "Setup has finished installing Test App 1.0", "Click Finish to exit Setup."},
      {"errors", true, false, "Setup has finished installing Test App 1.0",
       "WARNING! The installation completed with errors. The application may "
       "not function properly."},
      {"restart", true, true, "Before you can use Test App, you must restart your computer.",
       "you must restart your computer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    run.Script(WizardRun::PageKeys("000000001") + (c.restart ? "RestartComputer=1\r\n" : "") +
               "LaunchFile=1\r\nViewReadme=1\r\nViewReadmeChecked="
               "1\r\nCustomAction=0\r\n");
    ASSERT_TRUE(run.Open());
    run.form.state.errorsOccurred = c.errors;
    ShowPage(run.form, Page::Finish, PageDirection::Forward);
    EXPECT_THAT(run.form.Label2.Text(), ::testing::StartsWith(c.label2Start));
    EXPECT_THAT(run.form.Label2.Text(), ::testing::EndsWith(c.label2End));
    EXPECT_EQ(run.form.RadioGroup1.Visible(), c.restart);
    if (c.restart) {
      EXPECT_EQ(run.form.RadioGroup1.Text(), "Restart the computer");
      EXPECT_EQ(run.form.RadioGroup1.Items().at(0), "Yes, I want to restart my computer now.");
      EXPECT_EQ(run.form.RadioGroup1.ItemIndex(), 0);
    }
    EXPECT_EQ(run.form.BtnNext.Text(), "&Finish");
    EXPECT_FALSE(run.form.BtnBack.Visible());
    EXPECT_FALSE(run.form.BtnCancel.Visible());
    EXPECT_TRUE(run.form.CheckLaunchFile.Visible());
    EXPECT_FALSE(run.form.CheckLaunchFile.Checked());
    EXPECT_EQ(run.form.CheckLaunchFile.Text(), "Launch Test App");
    EXPECT_TRUE(run.form.CheckViewReadme.Checked());
    EXPECT_FALSE(run.form.CheckCustomRun.Visible());
    EXPECT_FALSE(run.form.Closed());
  }
}

// Without a finish page and with RestartComputer, the restart is asked for
// because "restart now" is preselected.
TEST(FinishPage, NoFinishPageRestartsWithThePresetChoice) {
  WizardRun run;
  run.Script("RestartComputer=1\r\n");
  ASSERT_TRUE(run.Open());
  run.Activate();
  EXPECT_TRUE(run.form.Closed());
  EXPECT_EQ(run.system.restartRequests, 1);
}

// ---------------------------------------------------------------------------
// A whole run, clicked as a person would, with the input kept when going back.

TEST(WizardRunThrough, EveryPageInTurnThenFinishLaunches) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("111111111") +
                 "InfoUserName=1\r\nInfoUserNameReq=1\r\n"
                 "LaunchFile=1\r\nLaunchFileName=<InstallDir>\\Tool.exe /fresh\r\n",
             "[Files]\r\n0=<InstallDir>\\Tool.exe?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "Tool.exe", "tool bytes");
  run.SetConfigFile("Germankw.lng", SourceFile("examples/demo/Germankw.lng"));
  ASSERT_TRUE(run.Open());
  run.SetScriptValue("Setup", "InstallationPath", "C:\\Apps\\<UserName>");
  Control& f = run.form.BtnNext;
  run.Activate();
  ASSERT_EQ(run.Page(), Page::Language);
  EXPECT_TRUE(run.form.ComboLng.Visible());
  EXPECT_EQ(run.form.ComboLng.Items(), (std::vector<std::string>{"English", "German"}));

  // German, then back to English: the language file follows the list.
  ASSERT_TRUE(run.form.ComboLng.Choose(1));
  EXPECT_EQ(run.form.BtnNext.Text(), "&Weiter >");
  ASSERT_TRUE(run.form.ComboLng.Choose(0));
  run.Click(f);
  EXPECT_EQ(run.Page(), Page::Welcome);
  EXPECT_EQ(run.form.Label1.Text(), "Welcome to the Test App Setup Wizard");
  run.Click(f);
  EXPECT_EQ(run.Page(), Page::Licence);
  EXPECT_EQ(run.form.BtnNext.Text(), "&I Agree");
  run.Click(f);
  run.Click(f);
  ASSERT_EQ(run.Page(), Page::UserInfo);

  // A required name left empty: no message, the focus goes to the field.
  ASSERT_TRUE(run.form.EUser.Type("   "));
  run.Click(f);
  EXPECT_EQ(run.Page(), Page::UserInfo);
  EXPECT_EQ(run.focus.Name(), "EUser");
  ASSERT_TRUE(run.form.EUser.Type("Ann"));
  run.Click(f);
  ASSERT_EQ(run.Page(), Page::Destination);
  EXPECT_EQ(run.form.Edit1.Text(), "C:\\Apps\\Ann");

  // Typed on the destination page, kept across Back and Next; a new name
  // recomputes the default folder.
  ASSERT_TRUE(run.form.Edit1.Type("C:\\Typed\\Tool"));
  run.Click(run.form.BtnBack);
  EXPECT_EQ(run.Page(), Page::UserInfo);
  EXPECT_EQ(run.form.EUser.Text(), "Ann");
  ASSERT_TRUE(run.form.EUser.Type("Bob"));
  run.Click(f);
  EXPECT_EQ(run.form.Edit1.Text(), "C:\\Apps\\Bob");
  ASSERT_TRUE(run.form.Edit1.Type("  C:\\Typed\\Tool  "));
  run.Click(f);
  ASSERT_EQ(run.Page(), Page::ProgramGroup);
  EXPECT_EQ(run.form.Edit1.Text(), "C:\\Typed\\Tool");
  ASSERT_TRUE(run.form.ComboBox1.Type("My Group"));
  run.Click(f);
  ASSERT_EQ(run.Page(), Page::Ready);
  EXPECT_THAT(run.form.Memo1.Text(), HasSubstr("\tC:\\Typed\\Tool\r\n\r\nStart Menu folder:\r\n\tMy Group\r\n"));
  EXPECT_EQ(run.form.BtnNext.Text(), "&Install");
  EXPECT_TRUE(run.form.BtnBack.Visible());

  run.Click(f);  // installs, then the finish page
  ASSERT_EQ(run.Page(), Page::Finish);
  EXPECT_EQ(run.Text("C:\\Typed\\Tool\\Tool.exe"), "tool bytes");
  EXPECT_EQ(run.form.LTask.Text(), "Finishing setup...");
  EXPECT_EQ(run.form.ProgressBar1.Position(), 100);
  EXPECT_TRUE(run.form.CheckLaunchFile.Visible());
  run.Click(run.form.CheckLaunchFile);
  EXPECT_TRUE(run.shell.opened.empty());
  run.Click(f);
  EXPECT_TRUE(run.form.Closed());
  ASSERT_EQ(run.shell.opened.size(), 1u);
  EXPECT_EQ(run.shell.opened[0].file, "Tool.exe");
  EXPECT_EQ(run.shell.opened[0].parameters, "/fresh");
  EXPECT_EQ(run.shell.opened[0].folder, "C:\\Typed\\Tool");
  EXPECT_EQ(WizardExitCode(run.form), kExitSuccess);
}

// A destination that an installed copy fixed (Edit1 disabled) stays when the
// user information is edited; a free one follows the new name.
TEST(WizardRunThrough, EditedUserInformationKeepsAFixedDestination) {
  const std::string oldDir = "C:\\Old\\Test App";
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed copy" : "nothing installed");
    WizardRun run;
    run.Script(WizardRun::PageKeys("000011011") + "InfoUserName=1\r\nPromptUninstall=0\r\nDisableUpdate=0\r\n");
    run.script = ReplaceAll(run.script, "UpgradeMode=1\r\n", "");
    run.script =
        ReplaceAll(run.script, "InstallationPath=C:\\Program Files\\Test App", "InstallationPath=C:\\Apps\\<UserName>");
    if (installed) {
      run.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Test App",
                             "UninstallString", oldDir + "\\Uninstall.exe");
      run.files.PutFile(oldDir + "\\Uninstall.exe", "MZ");
    }
    ASSERT_TRUE(run.Open());
    EXPECT_EQ(run.form.Edit1.Enabled(), !installed);
    run.Activate();
    ASSERT_EQ(run.Page(), Page::UserInfo);
    ASSERT_TRUE(run.form.EUser.Type("Ann"));
    run.Click(run.form.BtnNext);
    ASSERT_EQ(run.Page(), Page::Destination);
    EXPECT_EQ(run.form.Edit1.Text(), installed ? oldDir : "C:\\Apps\\Ann");
  }
}

// Cancel on a page asks; No keeps the page and its input, Yes ends the setup
// as cancelled without any finish action.
TEST(WizardRunThrough, CancelOnAPageAsksFirst) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("010011111") + "InfoCompany=1\r\nLaunchFile=1\r\nLaunchFileChecked=1\r\n");
  ASSERT_TRUE(run.Open());
  run.Activate();
  run.Click(run.form.BtnNext);
  ASSERT_EQ(run.Page(), Page::UserInfo);
  ASSERT_TRUE(run.form.ECompany.Type("Typed Ltd"));
  run.dialogs.Answer(MsgResult::No);
  run.Click(run.form.BtnCancel);
  EXPECT_EQ(run.Page(), Page::UserInfo);
  EXPECT_FALSE(run.form.Closed());
  EXPECT_EQ(run.form.ECompany.Text(), "Typed Ltd");
  run.dialogs.Answer(MsgResult::Yes);
  run.Click(run.form.BtnCancel);
  EXPECT_TRUE(run.form.Closed());
  EXPECT_TRUE(run.shell.opened.empty());
  EXPECT_EQ(WizardExitCode(run.form), kExitCancelled);
  EXPECT_EQ(run.dialogs.boxes.size(), 2u);
}

// Cancel confirmed while installing, after the file stage's last look at the
// flag: the run completes, the finish page is not shown, and the work folder
// is still cleaned up.
TEST(WizardRunThrough, CancelConfirmedLateInTheRunStillCleansUp) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000000011"));
  ASSERT_TRUE(run.Open());
  run.Activate();
  ASSERT_EQ(run.Page(), Page::Ready);
  const int pumpsBefore = run.dialogs.pumps;
  run.dialogs.OnEveryPump([&] {
    if (run.dialogs.pumps == pumpsBefore + 3 && !run.form.Closed()) {
      run.dialogs.Answer(MsgResult::Yes);
      EXPECT_TRUE(run.form.BtnCancel.Click());
    }
  });
  EXPECT_EQ(run.Click(run.form.BtnNext), std::nullopt);
  EXPECT_TRUE(run.form.Closed());
  EXPECT_EQ(run.Page(), Page::Installing);
  EXPECT_TRUE(run.form.state.installationCompleted);
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
}

}  // namespace
}  // namespace kw::test
