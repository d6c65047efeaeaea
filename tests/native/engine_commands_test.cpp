// [Commands]: which records run at which moment, how they are started, the
// uninstallation commands handed to the uninstaller, the data-archive prompt,
// and command lines longer than the old 255-character limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/commands.h"
#include "engine_run_support.h"
#include "script/placeholders.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kApp = kAppDir;

// Returns only the processes started through the fake process starter, in start order. Records
// opened through the shell do not appear here.
std::vector<std::string> CommandLines(EngineRun& run) {
  std::vector<std::string> lines;
  for (const auto& started : run.system.started) lines.push_back(started.commandLine);
  return lines;
}

// One waiting command per stage name: each names its stage in its program.
std::string StageRecords() {
  // Every record built here ends in "yes*?", so the empty platform field is lost and the record
  // has five fields. Callers must add a platform to make the records runnable.
  std::string section = "[Commands]\r\n";
  // "AFTER INSTALL" is not a stage the engine runs; the expected lists below never contain it.
  const char* stages[] = {"BEFORE INSTALLATION",   "AFTER FOLDER SELECT",  "AFTER INSTALLATION",
                          "BEFORE UNINSTALLATION", "AFTER UNINSTALLATION", "AFTER INSTALL"};
  int key = 0;
  for (const char* stage : stages) {
    // For example, key 0 becomes "0=C:\\T\\BEFORE INSTALLATION.exe*?<AppName>*?hide*?BEFORE
    // INSTALLATION*?yes*?".
    section += std::to_string(key++) + "=C:\\T\\" + std::string(stage) + ".exe*?<AppName>*?hide*?" + stage + "*?yes*?\r\n";
  }
  // The empty platform field was lost with the separator: five fields, never run.
  section += "9=C:\\T\\five.exe*?*?HIDE*?AFTER INSTALLATION*?YES*?\r\n";
  return section;
}

TEST(Commands, EachStageRunsItsOwnRecordsAndRecordsTheUninstallationOnes) {
  EngineRun run;
  // A platform field is needed for six fields; "ANY" runs on both.
  std::string records = ReplaceAll(StageRecords(), "*?yes*?\r\n", "*?yes*?ANY\r\n");
  run.Script("Uninstall=1\r\n", records);
  ASSERT_TRUE(run.StartWizard());
  // Only the BEFORE INSTALLATION record runs during start-up. Its program is quoted and <AppName>
  // is expanded to "Test App".
  EXPECT_THAT(CommandLines(run), ElementsAre("\"C:\\T\\BEFORE INSTALLATION.exe\" Test App"));

  RunFolderSelectCommands(run.form);
  RunFolderSelectCommands(run.form);  // each time the page is left forward
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(CommandLines(run), ElementsAre("\"C:\\T\\BEFORE INSTALLATION.exe\" Test App",
                                             "\"C:\\T\\AFTER FOLDER SELECT.exe\" Test App",
                                             "\"C:\\T\\AFTER FOLDER SELECT.exe\" Test App",
                                             "\"C:\\T\\AFTER INSTALLATION.exe\" Test App"));
  // Uninstallation records are not run; they are handed to the uninstaller, renumbered from 0.
  // Only program, parameters, show mode and wait are kept, with the last two upper-cased; stage
  // and platform are dropped.
  EXPECT_THAT(run.UninstallLines("ExecBeforeUninstall"),
              ElementsAre("0=C:\\T\\BEFORE UNINSTALLATION.exe*?Test App*?HIDE*?YES"));
  EXPECT_THAT(run.UninstallLines("ExecAfterUninstall"),
              ElementsAre("0=C:\\T\\AFTER UNINSTALLATION.exe*?Test App*?HIDE*?YES"));
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

TEST(Commands, PlatformFieldAgainstTheWindowsTheSetupRunsOn) {
  struct Case {
    const char* platform;
    bool wow64, runs;
  };
  // isWow64 stands for a 64-bit Windows. "X86" runs only without it and "X64" only with it,
  // compared without regard to case. "BOTH" runs on either, and an empty platform never runs. The
  // uninstallation record follows the same filter.
  const Case cases[] = {{"X86", false, true}, {"X86", true, false}, {"x64", true, true},
                        {"X64", false, false}, {"BOTH", true, true}, {"", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + (c.wow64 ? " on 64-bit" : " on 32-bit"));
    EngineRun run;
    run.Script("Uninstall=1\r\n", std::string("[Commands]\r\n0=C:\\a.exe*?*?*?AFTER INSTALLATION*?YES*?") + c.platform +
                                      "\r\n1=C:\\u.exe*?*?*?BEFORE UNINSTALLATION*?YES*?" + c.platform + "\r\n");
    run.system.isWow64 = c.wow64;
    ASSERT_TRUE(run.StartWizard());
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(CommandLines(run).size(), c.runs ? 1u : 0u);
    EXPECT_EQ(run.UninstallLines("ExecBeforeUninstall").size(), c.runs ? 1u : 0u);
  }
}

TEST(Commands, UninstallationCommandAlreadyRecordedIsNotWrittenAgain) {
  EngineRun run;
  // Record 0 has five fields and is skipped. Records 1 and 2 differ only in case, so only record 1
  // is written, with its text kept as written.
  run.Script("Uninstall=1\r\n", "[Commands]\r\n0=C:\\u.exe*?-x*?hide*?BEFORE UNINSTALLATION*?no*?\r\n"
                                "1=c:\\U.EXE*?-X*?HIDE*?before uninstallation*?NO*?ANY\r\n"
                                "2=C:\\u.exe*?-x*?HIDE*?BEFORE UNINSTALLATION*?NO*?ANY\r\n");
  ASSERT_TRUE(run.StartWizard());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.UninstallLines("ExecBeforeUninstall"), ElementsAre("0=c:\\U.EXE*?-X*?HIDE*?NO"));
}

// How a record is started: waiting ones through the process starter with the
// program quoted, the others through the shell.
TEST(Commands, ShowModesAndWaiting) {
  // Waiting records are started with the program quoted and the program's folder, with a trailing
  // backslash, as working folder. A program without a folder gets an empty folder. Other records
  // are opened through the shell with the folder but no trailing backslash. An unknown show word
  // such as "other", or an empty wait field, gives normal show and no waiting.
  struct Case {
    const char* name;
    std::string record;
    bool programExists;
    std::vector<fake::FakeSystem::Started> started;
    std::vector<fake::FakeShell::Opened> opened;
  };
  const std::string tool = "C:\\My Tools\\tool.exe";
  const Case cases[] = {
      {"waiting, hidden, blank in the path", tool + "*?-a \"b c\"*?hide*?AFTER FOLDER SELECT*?yes*?ANY", true,
       {{"\"" + tool + "\" -a \"b c\"", "C:\\My Tools\\", kShowWindowHide}}, {}},
      {"waiting, program without a folder", "notepad.exe*?x.txt*?MINIMIZE*?AFTER FOLDER SELECT*?YES*?ANY", false,
       {{"\"notepad.exe\" x.txt", "", kShowWindowMinimized}}, {}},
      {"not waiting, existing program", tool + "*?-a*?MAXIMIZE*?AFTER FOLDER SELECT*?NO*?ANY", true, {},
       {{tool, "-a", "C:\\My Tools", kShowWindowMaximized}}},
      {"not waiting, a web address loses its parameters",
       "https://example.com/*?-a*?other*?AFTER FOLDER SELECT*?*?ANY", false, {},
       {{"https://example.com/", "", "", kShowWindowNormal}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.Script("", "[Commands]\r\n0=" + c.record + "\r\n");
    ASSERT_TRUE(run.StartWizard());
    // The tool file is created only after start-up and only for the cases that expect an existing
    // program.
    if (c.programExists) run.files.PutFile(tool, "MZ");
    RunFolderSelectCommands(run.form);
    const auto& started = run.system.started;
    ASSERT_EQ(started.size(), c.started.size());
    for (size_t i = 0; i < started.size(); ++i) {
      EXPECT_EQ(started[i].commandLine, c.started[i].commandLine);
      EXPECT_EQ(started[i].folder, c.started[i].folder);
      EXPECT_EQ(started[i].showMode, c.started[i].showMode);
    }
    ASSERT_EQ(run.shell.opened.size(), c.opened.size());
    for (size_t i = 0; i < c.opened.size(); ++i) {
      EXPECT_EQ(run.shell.opened[i].file, c.opened[i].file);
      EXPECT_EQ(run.shell.opened[i].parameters, c.opened[i].parameters);
      EXPECT_EQ(run.shell.opened[i].folder, c.opened[i].folder);
      EXPECT_EQ(run.shell.opened[i].showMode, c.opened[i].showMode);
    }
  }
}

TEST(Commands, AWaitingCommandHasEndedBeforeTheNextOneStarts) {
  EngineRun run;
  run.Script("", "[Commands]\r\n0=C:\\a.exe*?*?*?AFTER FOLDER SELECT*?YES*?ANY\r\n"
                 "1=C:\\b.exe*?*?*?AFTER FOLDER SELECT*?YES*?ANY\r\n");
  ASSERT_TRUE(run.StartWizard());
  // The first program leaves a file behind while it runs; the second looks for it.
  bool firstDoneWhenSecondStarted = false;
  // The first program leaves a marker file and the second checks for it. The check is true only if
  // the first run finished before the second started. An empty parameters field still leaves a
  // space after the quoted program.
  run.system.programs["C:\\a.exe"].onRun = [&] { run.files.PutFile("C:\\done.txt", "1"); };
  run.system.programs["C:\\b.exe"].onRun = [&] { firstDoneWhenSecondStarted = run.files.FileExists("C:\\done.txt"); };
  RunFolderSelectCommands(run.form);
  EXPECT_THAT(CommandLines(run), ElementsAre("\"C:\\a.exe\" ", "\"C:\\b.exe\" "));
  EXPECT_TRUE(firstDoneWhenSecondStarted);
}

// A long installation folder once cut the command line at 255 characters and
// ran the wrong program; now only what the system cannot take is refused.
TEST(Commands, LongCommandLinesAreNeverCut) {
  // Both the 300-character folder and the 400-character parameters are far past 255. The whole
  // line must reach the starter unchanged, and the working folder is the long folder with its
  // trailing backslash.
  const std::string deep = "C:\\" + std::string(300, 'd') + "\\tool.exe";
  const std::string longParameters(400, 'p');
  EngineRun run;
  run.Script("", "[Commands]\r\n0=" + deep + "*?" + longParameters + "*?*?AFTER FOLDER SELECT*?YES*?ANY\r\n");
  ASSERT_TRUE(run.StartWizard());
  RunFolderSelectCommands(run.form);
  EXPECT_THAT(CommandLines(run), ElementsAre("\"" + deep + "\" " + longParameters));
  EXPECT_EQ(run.system.started[0].folder, "C:\\" + std::string(300, 'd') + "\\");

  // Parameters of kMaxCommandLine characters make the line too long on their own. RunAndWait
  // returns false without starting anything, so only the earlier start stays in the list, and it
  // logs the program.
  const std::string tooLong(kMaxCommandLine, 'q');
  EXPECT_FALSE(RunAndWait(run.form, deep, tooLong, kShowWindowNormal));
  EXPECT_EQ(CommandLines(run).size(), 1u);
  EXPECT_THAT(run.LogLines(), ElementsAre("Error command line too long: " + deep));
}

// The program neither starts directly nor through the shell. A failure in the folder-select stage
// is logged but does not set errorsOccurred. The same failure during installation does, and the
// two failures give two log lines and no message box.
TEST(Commands, ACommandThatDoesNotStartIsLoggedAndCountsAsAnErrorOfTheRun) {
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waiting" : "through the shell");
    EngineRun run;
    const std::string waitField = wait ? "YES" : "NO";
    run.Script("", "[Commands]\r\n0=C:\\gone.exe*?*?*?AFTER FOLDER SELECT*?" + waitField +
                       "*?ANY\r\n1=C:\\gone.exe*?*?*?AFTER INSTALLATION*?" + waitField + "*?ANY\r\n");
    run.system.arguments = {"/L"};
    ASSERT_TRUE(run.StartWizard());
    run.system.programs["C:\\gone.exe"].starts = false;
    run.shell.shellOpenWorks = false;
    RunFolderSelectCommands(run.form);
    EXPECT_FALSE(run.form.state.errorsOccurred);  // not yet installing
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_TRUE(run.form.state.errorsOccurred);
    const std::vector<std::string> log = run.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Error command: C:\\gone.exe"), 2);
    EXPECT_THAT(run.dialogs.boxes, ElementsAre());
  }
}

// ---------------------------------------------------------------------------
// Start-up runs the commands due before the installation, with redirection
// off for a 64-bit setup, and evaluates the variables again afterwards.

TEST(CommandsAtStartUp, RedirectionOffAroundThemAndVariablesReadAgain) {
  // For a 64-bit setup, file system redirection must be off while a start-up command runs and on
  // again afterwards. The [Variables] record reads the registry value the command writes, so
  // <Written> gives "written" only if the variables are evaluated again after the commands.
  for (const bool x64 : {false, true}) {
    SCOPED_TRACE(x64 ? "64-bit setup" : "32-bit setup");
    EngineRun run;
    run.Script(x64 ? "x64=1\r\n" : "",
               "[Variables]\r\n0=<Written>*?HKLM\\SOFTWARE\\Maker*?Value*?STRING*?none\r\n"
               "[Commands]\r\n0=C:\\w.exe*?*?*?BEFORE INSTALLATION*?YES*?ANY\r\n");
    bool offWhileRunning = false;
    run.system.programs["C:\\w.exe"].onRun = [&] {
      offWhileRunning = run.system.redirectionOff;
      run.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Maker", "Value", "written", x64);
    };
    ASSERT_TRUE(run.StartWizard());
    EXPECT_EQ(offWhileRunning, x64);
    EXPECT_FALSE(run.system.redirectionOff);
    EXPECT_EQ(ExpandPlaceholders(run.form, "<Written>"), "written");
  }
}

// ---------------------------------------------------------------------------
// A command that unpacks data.zip from beside the setup file: when that file
// is missing the user is asked for it, and the chosen file takes its place.

const std::string kUnpack = "C:\\T\\unzip.exe*?x \"<CurrentDir>\\data.zip\" -o*?HIDE*?";
// The archive the user picks in the open dialog. Each test puts it on disk so that choosing it is
// accepted.
const std::string kChosen = "D:\\Media\\data.zip";

// <CurrentDir> expands to the setup's folder, C:\Setup. With data.zip present there, the command
// runs as written and no file dialog appears.
TEST(DataArchive, FoundBesideTheSetupNoQuestion) {
  EngineRun run;
  run.Script("", "[Commands]\r\n0=" + kUnpack + "BEFORE INSTALLATION*?YES*?ANY\r\n");
  run.files.PutFile("C:\\Setup\\data.zip", "PK");
  ASSERT_TRUE(run.StartWizard());
  EXPECT_THAT(CommandLines(run), ElementsAre("\"C:\\T\\unzip.exe\" x \"C:\\Setup\\data.zip\" -o"));
  EXPECT_THAT(run.dialogs.openFiles, ElementsAre());
}

// A wizard run first shows a warning box, not owned by the window, then the open dialog. A silent
// run skips the box but still asks. Cancelling, or choosing a file that is not on disk, ends the
// setup as cancelled before any command runs.
TEST(DataArchive, PromptChosenOrCancelled) {
  struct Case {
    const char* name;
    bool silent;
    std::optional<std::string> answer;  // nullopt: cancelled
    std::optional<int> exitCode;        // nullopt: the wizard goes on
  };
  const Case cases[] = {
      {"wizard, chosen", false, kChosen, std::nullopt},
      {"silent, chosen: the dialog still comes", true, kChosen, kExitSuccess},
      {"wizard, cancelled", false, std::nullopt, kExitCancelled},
      {"silent, cancelled", true, std::nullopt, kExitCancelled},
      {"wizard, a file that is not there", false, "D:\\Media\\gone.zip", kExitCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.Script("", "[Commands]\r\n0=" + kUnpack + "BEFORE INSTALLATION*?YES*?ANY\r\n");
    if (c.silent) run.system.arguments = {"/S"};
    run.files.PutFile(kChosen, "PK");
    run.dialogs.AnswerOpenFile(c.answer);
    // Only the wizard run shows the warning box; the queued Ok answers it.
    if (!c.silent) run.dialogs.Answer(MsgResult::Ok);
    EXPECT_EQ(run.Start(), c.exitCode);
    ASSERT_EQ(run.dialogs.openFiles.size(), 1u);
    EXPECT_EQ(run.dialogs.openFiles[0].filter, "Data.zip|Data.zip|Archive File (*.zip)|*.zip");
    EXPECT_EQ(run.dialogs.openFiles[0].fileName, "");
    if (!c.silent) {
      ASSERT_EQ(run.dialogs.boxes.size(), 1u);
      const MessageRequest& box = run.dialogs.boxes[0].request;
      EXPECT_EQ(box.text, "Source file not found:\r\nC:\\Setup\\data.zip\r\n\r\nPlease specify the location of this file.");
      EXPECT_EQ(box.icon, MsgIcon::Warning);
      EXPECT_FALSE(box.ownedByWindow);
      EXPECT_EQ(run.dialogs.openFiles[0].boxesBefore, 1);
    } else {
      EXPECT_THAT(run.dialogs.boxes, ElementsAre());
    }
    const std::string expected = "\"C:\\T\\unzip.exe\" x \"" + kChosen + "\" -o";
    // A cancelled start must not leave the work folder behind.
    if (c.exitCode == kExitCancelled) {
      EXPECT_THAT(CommandLines(run), ElementsAre());
      EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
      continue;
    }
    EXPECT_THAT(CommandLines(run), ElementsAre(expected));
  }
}

TEST(DataArchive, AskedAgainForEveryRecordThatNeedsIt) {
  EngineRun run;
  run.Script("", "[Commands]\r\n0=" + kUnpack + "BEFORE INSTALLATION*?YES*?ANY\r\n1=" + kUnpack +
                     "AFTER INSTALLATION*?YES*?ANY\r\n");
  run.system.arguments = {"/S"};
  run.files.PutFile(kChosen, "PK");
  // Two answers are queued because each of the two records asks once; a single answer would leave
  // the second question unanswered.
  run.dialogs.AnswerOpenFile(kChosen);
  run.dialogs.AnswerOpenFile(kChosen);
  EXPECT_EQ(run.Start(), kExitSuccess);
  // Start-up asks for each record that names the archive, due now or later;
  // the choice then serves the installation's command as well.
  EXPECT_EQ(run.dialogs.openFiles.size(), 2u);
  const std::string expected = "\"C:\\T\\unzip.exe\" x \"" + kChosen + "\" -o";
  EXPECT_THAT(CommandLines(run), ElementsAre(expected, expected));
}

}  // namespace
}  // namespace kw::test
