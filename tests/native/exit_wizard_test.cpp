// The ways out of the wizard: the close request on each page, the finish
// actions, the restart request, the clean-up with its log, and the code the
// process ends with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_run_support.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// ---------------------------------------------------------------------------
// Close requests: the finish page leaves at once, every other page asks; a
// confirmed cancel while installing only sets Aborted.

struct CloseCase {
  const char* name;
  Page page;
  std::optional<MsgResult> answer;  // the question is expected exactly when set
  bool closes;
  bool aborted;
  bool cleanedUp;
};

TEST(CloseQuery, EachPageDecidesHowTheWindowCloses) {
  const CloseCase cases[] = {
      {"finish page", Page::Finish, std::nullopt, true, false, true},
      {"welcome page, No", Page::Welcome, MsgResult::No, false, false, false},
      {"destination page, Yes", Page::Destination, MsgResult::Yes, true, false, true},
      {"installing, No", Page::Installing, MsgResult::No, false, false, false},
      {"installing, Yes", Page::Installing, MsgResult::Yes, true, true, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    ASSERT_TRUE(run.StartWizard());
    run.form.state.currentPage = c.page;
    run.form.Edit1.SetText("C:\\Typed");
    // Ticked but hidden finish choices do nothing on the inner pages.
    run.form.CheckLaunchFile.SetChecked(true);
    if (c.answer) run.dialogs.Answer(*c.answer);
    const int pumpsBefore = run.dialogs.pumps;

    EXPECT_EQ(FormCloseQuery(run.form), c.closes);
    EXPECT_EQ(run.dialogs.boxes.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      const MessageRequest& question = run.dialogs.boxes[0].request;
      EXPECT_EQ(question.caption, "Exit Test App Setup");
      EXPECT_EQ(question.text, "Are you sure you want to abort the installation?");
      EXPECT_EQ(question.buttons, MsgButtons::YesNo);
      EXPECT_EQ(question.defaultButton, 2);
      EXPECT_EQ(question.icon, MsgIcon::Question);
      EXPECT_TRUE(question.ownedByWindow);
    }
    EXPECT_EQ(run.form.state.aborted, c.aborted);
    EXPECT_EQ(run.dialogs.pumps - pumpsBefore, c.aborted ? 1 : 0);
    EXPECT_EQ(run.files.FolderExists(run.WorkDir()), !c.cleanedUp);
    EXPECT_TRUE(run.shell.opened.empty());
    if (!c.closes) {
      EXPECT_EQ(run.form.Edit1.Text(), "C:\\Typed");
    }
  }
}

// The Cancel button is a close request like the close box: it asks, and only
// a confirmed cancel closes the window.
TEST(CloseQuery, CancelButtonAsksBeforeClosing) {
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.form.state.currentPage = Page::Welcome;
  run.dialogs.Answer(MsgResult::No);
  ASSERT_TRUE(run.form.BtnCancel.Click());
  EXPECT_FALSE(run.form.Closed());
  EXPECT_TRUE(run.files.FolderExists(run.WorkDir()));

  run.dialogs.Answer(MsgResult::Yes);
  ASSERT_TRUE(run.form.BtnCancel.Click());
  EXPECT_TRUE(run.form.Closed());
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  EXPECT_EQ(run.dialogs.boxes.size(), 2u);
  EXPECT_EQ(WizardExitCode(run.form), kExitCancelled);
}

// ---------------------------------------------------------------------------
// Finish actions run in their order, each when its control is shown and
// chosen; a target that is an existing program opens in its own folder.

TEST(FinishActions, ChosenActionsInOrderThenCleanUp) {
  EngineRun run;
  run.Script(
      "LaunchFileName=C:\\Apps\\Test App\\app.exe /q /x\r\n"
      "ViewReadmeFile=https://example.com/readme\r\n"
      "CustomActionCommand=C:\\Apps\\custom.exe\r\n");
  ASSERT_TRUE(run.StartWizard());
  run.files.PutFile("C:\\Apps\\Test App\\app.exe", "program");
  run.form.state.currentPage = Page::Finish;
  for (Control* box : {&run.form.CheckLaunchFile, &run.form.CheckViewReadme, &run.form.CheckCustomRun}) {
    box->SetVisible(true);
    box->SetChecked(true);
  }
  run.form.CheckCustomRun.SetChecked(false);
  run.form.RadioGroup1.SetVisible(true);
  run.form.RadioGroup1.SetItemIndex(0);
  run.system.restartAllowed = true;

  EXPECT_EQ(ExitWizard(run.form), kExitCancelled);  // nothing was installed
  ASSERT_EQ(run.shell.opened.size(), 2u);
  EXPECT_EQ(run.shell.opened[0].file, "app.exe");
  EXPECT_EQ(run.shell.opened[0].parameters, "/q /x");
  EXPECT_EQ(run.shell.opened[0].folder, "C:\\Apps\\Test App");
  EXPECT_EQ(run.shell.opened[1].file, "https://example.com/readme");
  EXPECT_EQ(run.shell.opened[1].parameters, "");
  EXPECT_EQ(run.shell.opened[1].folder, "");
  EXPECT_EQ(run.system.restartRequests, 1);
  EXPECT_FALSE(run.form.state.setupScript.IsOpen());
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
}

TEST(FinishActions, MissingLaunchFileDoesNotStopTheCleanUp) {
  EngineRun run;
  run.Script("LaunchFileName=C:\\Never\\Installed.exe\r\n");
  ASSERT_TRUE(run.StartWizard());
  run.form.state.currentPage = Page::Finish;
  run.form.CheckLaunchFile.SetVisible(true);
  run.form.CheckLaunchFile.SetChecked(true);
  run.shell.shellOpenWorks = false;
  EXPECT_TRUE(FormCloseQuery(run.form));
  ASSERT_EQ(run.shell.opened.size(), 1u);
  EXPECT_EQ(run.shell.opened[0].file, "C:\\Never\\Installed.exe");
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
}

TEST(FinishActions, RestartAsksForThePrivilegeOnlyWhenRefused) {
  struct Case {
    bool allowed, privilegeHeld;
    int requests;
  };
  for (const Case c : {Case{true, true, 1}, Case{false, true, 2}, Case{false, false, 1}}) {
    EngineRun run;
    ASSERT_TRUE(run.StartWizard());
    run.system.restartAllowed = c.allowed;
    run.system.shutdownPrivilegeHeld = c.privilegeHeld;
    RestartWindows(run.form);
    EXPECT_EQ(run.system.restartRequests, c.requests) << c.allowed << c.privilegeHeld;
    EXPECT_TRUE(run.dialogs.boxes.empty());
  }
}

// ---------------------------------------------------------------------------
// Exit codes of a wizard run.

TEST(WizardExit, CodeFollowsHowFarTheInstallationCame) {
  struct Case {
    bool completed, errors;
    int code;
  };
  for (const Case c : {Case{false, false, kExitCancelled}, Case{true, false, kExitSuccess},
                       Case{true, true, kExitInstalledWithErrors}}) {
    EngineRun run;
    run.form.state.installationCompleted = c.completed;
    run.form.state.errorsOccurred = c.errors;
    EXPECT_EQ(WizardExitCode(run.form), c.code);
  }
}

TEST(WizardExit, FinishAfterAnInstallationReportsItsResult) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + std::string(kAppDir) + "\\a.txt?0?OVERWRITE?NO\r\n");
  run.AddPayload(0, "a.txt", "a");
  ASSERT_TRUE(run.StartWizard());
  ASSERT_EQ(run.Install(), std::nullopt);
  run.form.state.currentPage = Page::Finish;
  EXPECT_EQ(ExitWizard(run.form), kExitSuccess);
}

// ---------------------------------------------------------------------------
// Clean-up: the work folder emptied and removed, an old log always deleted,
// the new one written only with /L, every line ending in CR LF.

TEST(CleanUp, OldLogDeletedAndNewLogOnlyWithL) {
  for (const bool logMode : {false, true}) {
    SCOPED_TRACE(logMode ? "/L" : "no /L");
    EngineRun run;
    if (logMode) run.system.arguments = {"/L"};
    ASSERT_TRUE(run.StartWizard());
    const std::string log = run.system.tempPath + "KWSETUPLOG.TXT";
    run.files.PutFile(log, "from an earlier setup\r\n");
    AddLogLine(run.form, "Error file: C:\\x");
    CleanUpAndSaveLog(run.form);
    EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
    if (!logMode) {
      EXPECT_FALSE(run.files.FileExists(log));
      continue;
    }
    const std::string text = run.Text(log);
    EXPECT_THAT(text, ::testing::StartsWith(run.system.modulePath + "\r\nTest App 1.0\r\n"));
    EXPECT_THAT(text, ::testing::EndsWith("\r\nAdmin\r\nError file: C:\\x\r\n"));
  }
}

// The whole work folder goes, folders of the configuration cabinet's stored
// names and read-only files in them too: nothing of the run stays behind in
// the temporary folder.
TEST(CleanUp, WorkFolderIsRemovedWithItsSubFolders) {
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.files.MakeFolders(run.WorkDir() + "\\sub\\deeper");
  run.files.PutFile(run.WorkDir() + "\\sub\\kept.txt", "x");
  run.files.PutFile(run.WorkDir() + "\\sub\\deeper\\locked.txt", "y");
  run.files.SetAttributes(run.WorkDir() + "\\sub\\deeper\\locked.txt", kAttrReadOnly);
  CleanUpAndSaveLog(run.form);
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  EXPECT_TRUE(run.files.Names(FolderOf(run.WorkDir())).empty());
}

TEST(CleanUp, EarlyExitReleasesEverythingAndCarriesItsCode) {
  EngineRun run;
  ASSERT_TRUE(run.StartWizard());
  run.files.PutFile(run.WorkDir() + "\\face.ttf", "font");
  run.form.state.fontFile = run.WorkDir() + "\\face.ttf";
  try {
    EarlyExit(run.form, kExitRequirementNotMet);
    ADD_FAILURE() << "EarlyExit returned";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code, kExitRequirementNotMet);
  }
  EXPECT_THAT(run.shell.fontsRemoved, ElementsAre(run.WorkDir() + "\\face.ttf"));
  EXPECT_FALSE(run.form.state.setupScript.IsOpen());
  EXPECT_FALSE(run.form.state.languageFile.IsOpen());
  EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
}

}  // namespace
}  // namespace kw::test
