// The uninstaller as a program: the copy it runs from the temporary folder,
// its questions and messages in silent and interactive mode, files in use,
// and the paths it refuses whatever Uninstall.ini says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "uninstall/protected_paths.h"
#include "uninstall_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// Collects the text of every message box the fake recorded, in the order shown, so a test can
// compare a whole dialogue in one assertion.
std::vector<std::string> BoxTexts(Installed& t) {
  std::vector<std::string> texts;
  for (const fake::RecordedBox& box : t.fake.dialogs().boxes) texts.push_back(box.request.text);
  return texts;
}

// ---- the copy in the temporary folder

TEST_F(Installed, StartedFromTheFolderRunsACopyFromTheTemporaryFolder) {
  // Uninstall.exe is listed among the installation's files, yet the first program only copies
  // itself; the last check makes sure the file is still there.
  Record("[Files]\r\n0=" + dir + "\\Uninstall.exe\r\n");
  fake.files().PutFile(dir + "\\Uninstall.exe", "MZ uninstaller");
  // A module path inside the installation folder and no /DIR switch make this the first start; /S
  // and /L are expected to be handed on to the copy unchanged.
  fake.system().modulePath = dir + "\\Uninstall.exe";
  fake.system().arguments = {"/S", "/L"};

  // Exit code 0 here only means the copy was written and started; the copy must be byte for byte
  // the running module.
  EXPECT_EQ(uninstall::RunUninstaller(fake.platform()), 0);
  EXPECT_EQ(fake.files().ReadText("C:\\Users\\Test\\Temp\\KWUninstall.exe"), "MZ uninstaller");
  ASSERT_EQ(fake.system().started.size(), 1u);
  // /DIR is quoted because the folder holds a space; the switches the user gave follow the added
  // ones in their own order.
  EXPECT_EQ(fake.system().started[0].commandLine,
            "C:\\Users\\Test\\Temp\\KWUninstall.exe \"/DIR=" + dir + "\" /PARENT=1234 /S /L");
  // Not in the working folder it was started in: that may be the folder it removes.
  EXPECT_EQ(fake.system().started[0].folder, "C:\\Users\\Test\\Temp\\");
  EXPECT_TRUE(fake.files().FileExists(dir + "\\Uninstall.exe"));  // nothing removed by the first program
}

// Running as the temporary copy with /DIR and /PARENT=77, it is expected to wait for 77, the value
// of /PARENT, then remove the whole installation, delete its own copy and start nothing further.
TEST_F(Installed, TheCopyWaitsForTheFirstProgramUninstallsAndRemovesItself) {
  Record("[Folders]\r\n0=" + dir + "\r\n[Files]\r\n0=" + dir + "\\Uninstall.exe\r\n1=" + DataFile() + "\r\n");
  fake.files().PutFile(dir + "\\Uninstall.exe", "MZ");
  fake.files().PutFile("C:\\Users\\Test\\Temp\\KWUninstall.exe", "MZ");
  fake.system().modulePath = "C:\\Users\\Test\\Temp\\KWUninstall.exe";
  fake.system().arguments = {"/DIR=" + dir, "/PARENT=77", "/S"};

  EXPECT_EQ(uninstall::RunUninstaller(fake.platform()), 0);
  EXPECT_THAT(fake.system().waitedFor, ElementsAre(77u));
  EXPECT_FALSE(fake.files().FolderExists(dir));
  EXPECT_FALSE(fake.files().FileExists("C:\\Users\\Test\\Temp\\KWUninstall.exe"));
  EXPECT_TRUE(fake.system().started.empty());
}

// The copy cannot be started here, so the program is expected to fall back to removing in place,
// and no copy may stay in the temporary folder.
TEST_F(Installed, WithoutACopyItWorksInPlace) {
  Record("[Files]\r\n0=" + dir + "\\readme.txt\r\n");
  fake.files().PutFile(dir + "\\readme.txt", "r");
  fake.files().PutFile(dir + "\\Uninstall.exe", "MZ");
  fake.system().modulePath = dir + "\\Uninstall.exe";
  fake.system().arguments = {"/S"};
  fake.system().programs["C:\\Users\\Test\\Temp\\KWUninstall.exe"].starts = false;

  EXPECT_EQ(uninstall::RunUninstaller(fake.platform()), 0);
  EXPECT_FALSE(fake.files().FileExists(dir + "\\readme.txt"));
  EXPECT_FALSE(fake.files().FileExists("C:\\Users\\Test\\Temp\\KWUninstall.exe"));
}

// Each pair shows one rule: without space or quote the argument is kept; empty becomes two quotes;
// a space quotes the whole; a trailing backslash is doubled only when a closing quote follows, so
// it cannot escape that quote; an inner quote gets a backslash; a backslash before a quote is
// doubled and one more added, so a\"b c gives three backslashes before the quote.
TEST(QuoteArgument, TheStartedProgramReadsItBackUnchanged) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"/S", "/S"},
      {"", "\"\""},
      {"/DIR=C:\\Program Files\\App", "\"/DIR=C:\\Program Files\\App\""},
      {"/DIR=D:\\", "/DIR=D:\\"},
      {"/DIR=D:\\my apps\\", "\"/DIR=D:\\my apps\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b c", "\"a\\\\\\\"b c\""},
  };
  // Streaming the argument names the failing case in the output.
  for (const auto& c : cases) EXPECT_EQ(uninstall::QuoteArgument(c.argument), c.quoted) << c.argument;
}

// ---- questions and messages

TEST_F(Installed, InteractiveRunAsksRemovesAndReports) {
  // The extra UninstallURL key is what makes the third question appear.
  general = "UninstallURL=https://maker.example/bye\r\n";
  Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
  fake.files().PutFile(dir + "\\a.txt", "a");
  // Answers are consumed in order: confirm the removal, acknowledge the result, accept the page.
  fake.dialogs().Answer(MsgResult::Yes);  // remove?
  fake.dialogs().Answer(MsgResult::Ok);   // removed
  fake.dialogs().Answer(MsgResult::Yes);  // visit the page?

  EXPECT_EQ(Run({}), 0);
  // The %n in message 1 of the data file comes out as CR LF in the box text.
  EXPECT_THAT(BoxTexts(*this),
              ElementsAre("Remove Test App?\r\nAll of it.", "Test App was removed.", "Visit the page?"));
  const auto& boxes = fake.dialogs().boxes;
  // The caption comes from message 0; the first box is a Yes/No question and the result box an
  // information one.
  EXPECT_EQ(boxes[0].request.caption, "Uninstall - Test App 1.0");
  EXPECT_EQ(boxes[0].request.buttons, MsgButtons::YesNo);
  EXPECT_EQ(boxes[1].request.icon, MsgIcon::Information);
  ASSERT_EQ(fake.shell().opened.size(), 1u);
  // Answering Yes to the page question opens the UninstallURL through the shell.
  EXPECT_EQ(fake.shell().opened[0].file, "https://maker.example/bye");
  EXPECT_FALSE(fake.files().FileExists(dir + "\\a.txt"));
  // No box may be left without a queued answer.
  EXPECT_TRUE(fake.dialogs().UnansweredBoxes().empty());
}

// Answering No to the first question ends with code 2, shows no further box and leaves the file in
// place.
TEST_F(Installed, DecliningRemovesNothing) {
  Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
  fake.files().PutFile(dir + "\\a.txt", "a");
  fake.dialogs().Answer(MsgResult::No);
  EXPECT_EQ(Run({"/L"}), 2);
  EXPECT_TRUE(fake.files().FileExists(dir + "\\a.txt"));
  EXPECT_EQ(fake.dialogs().boxes.size(), 1u);
}

// The switch is given in lower case, so it must be matched without regard to case; with
// SilentMode=1 no switch is needed, and even with a URL set a silent run opens no page.
TEST_F(Installed, SilentBySwitchOrByTheInstallationAsksNothing) {
  for (const bool bySwitch : {true, false}) {
    SCOPED_TRACE(bySwitch ? "/S" : "SilentMode=1");
    // Both rounds share one fixture, so the boxes are cleared and the data file and a.txt written
    // again each time.
    fake.dialogs().boxes.clear();
    general = bySwitch ? "UninstallURL=https://x.example/\r\n" : "SilentMode=1\r\nUninstallURL=https://x.example/\r\n";
    Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
    fake.files().PutFile(dir + "\\a.txt", "a");
    EXPECT_EQ(Run(bySwitch ? std::vector<std::string>{"/s"} : std::vector<std::string>{}), 0);
    EXPECT_FALSE(fake.files().FileExists(dir + "\\a.txt"));
    EXPECT_TRUE(fake.dialogs().boxes.empty()) << fake.dialogs().Describe();
    EXPECT_TRUE(fake.shell().opened.empty());
  }
}

// The fixture records Admin=1, so without rights both runs end with code 3 and remove nothing;
// only the interactive run says why, with message 6.
TEST_F(Installed, AdministratorsOnlyInstallationStopsWithoutRights) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    fake.dialogs().boxes.clear();
    fake.system().isAdmin = false;
    Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
    fake.files().PutFile(dir + "\\a.txt", "a");
    EXPECT_EQ(Run(silent ? std::vector<std::string>{"/S"} : std::vector<std::string>{}), 3);
    EXPECT_EQ(BoxTexts(*this), silent ? std::vector<std::string>{} : std::vector<std::string>{"Administrators only."});
    EXPECT_TRUE(fake.files().FileExists(dir + "\\a.txt"));
  }
}

// Admin=0 in the data lets a user without rights uninstall.
TEST_F(Installed, PerUserInstallationNeedsNoRights) {
  fake.system().isAdmin = false;
  admin = "0";
  Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
  fake.files().PutFile(dir + "\\a.txt", "a");
  EXPECT_EQ(Run({"/S"}), 0);
  EXPECT_FALSE(fake.files().FileExists(dir + "\\a.txt"));
}

// Only the folder exists, no Uninstall.ini; both runs end with code 1, the interactive one naming
// the path in a box and the silent one adding none, so the count stays one.
TEST_F(Installed, MissingDataIsReported) {
  fake.files().MakeFolders(dir);
  EXPECT_EQ(Run({}), 1);
  ASSERT_EQ(fake.dialogs().boxes.size(), 1u);
  EXPECT_EQ(fake.dialogs().boxes[0].request.text, "The uninstall data cannot be found:\r\n" + DataFile());
  EXPECT_EQ(Run({"/S"}), 1);
  EXPECT_EQ(fake.dialogs().boxes.size(), 1u);
}

// ---- the application still running

struct RunningCase {
  const char* name;
  // Whether the running program quits when politely asked.
  bool closesWhenAsked;
  // Records UninstallForce=1, which lets a refusing program be ended by name.
  bool force;
  // Queued in order: confirm the removal, then one answer per close request, then the result box
  // if the run gets that far.
  std::vector<MsgResult> answers;
  int exitCode;
  bool removed;
  std::vector<std::string> ended;
};

// App.exe runs and is the MainExecutable, so after the removal is confirmed the second box asks to
// close it; the fake's close list holds the name in lower case, so names are compared without
// case; Ok checks again, Cancel gives up with code 2.
TEST_F(Installed, RunningApplicationIsAskedToCloseOrEnded) {
  const RunningCase cases[] = {
      {"closes when asked", true, false, {MsgResult::Yes, MsgResult::Ok, MsgResult::Ok}, 0, true, {}},
      {"user cancels", false, false, {MsgResult::Yes, MsgResult::Cancel}, 2, false, {}},
      {"ended when forced", false, true, {MsgResult::Yes, MsgResult::Ok, MsgResult::Ok}, 0, true, {"App.exe"}},
      {"asked again until cancelled", false, false, {MsgResult::Yes, MsgResult::Ok, MsgResult::Cancel}, 2, false, {}},
  };
  for (const RunningCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset every round, since an earlier round may have ended the process or recorded requests.
    fake.system().processes = {{"App.exe", 11}};
    fake.system().closesWhenAsked.clear();
    if (c.closesWhenAsked) fake.system().closesWhenAsked = {"app.exe"};
    fake.system().endRequests.clear();
    fake.dialogs().boxes.clear();
    for (const MsgResult answer : c.answers) fake.dialogs().Answer(answer);
    general = std::string("MainExecutable=") + dir + "\\App.exe\r\n" + (c.force ? "UninstallForce=1\r\n" : "");
    Record("[Files]\r\n0=" + dir + "\\a.txt\r\n");
    fake.files().PutFile(dir + "\\a.txt", "a");

    EXPECT_EQ(Run({}), c.exitCode);
    EXPECT_EQ(fake.dialogs().boxes.at(1).request.text, "Close Test App.");
    EXPECT_EQ(fake.files().FileExists(dir + "\\a.txt"), !c.removed);
    EXPECT_EQ(fake.system().endRequests, c.ended);
    // Every queued answer was used, so the dialogue was exactly as long as the case expects.
    EXPECT_EQ(fake.dialogs().PendingAnswers(), 0u);
  }
}

// ---- files in use

TEST_F(Installed, FileInUseGoesAtTheRestartWhichIsOffered) {
  // app.exe is in use and the folder still holds it, so both are scheduled for removal at restart,
  // file before folder; the last box offers the restart and only Yes requests one.
  for (const MsgResult restart : {MsgResult::Yes, MsgResult::No}) {
    SCOPED_TRACE(restart == MsgResult::Yes ? "restart now" : "later");
    fake.system().restartRequests = 0;
    fake.files().removedAtRestart.clear();
    Record("[Folders]\r\n0=" + dir + "\r\n[Files]\r\n0=" + dir + "\\app.exe\r\n1=" + DataFile() + "\r\n");
    fake.files().PutFile(dir + "\\app.exe", "MZ");
    fake.files().MarkInUse(dir + "\\app.exe");
    for (const MsgResult answer : {MsgResult::Yes, MsgResult::Ok, restart}) fake.dialogs().Answer(answer);

    EXPECT_EQ(Run({}), 0);
    EXPECT_THAT(fake.files().removedAtRestart, ElementsAre(dir + "\\app.exe", dir));
    EXPECT_EQ(fake.dialogs().boxes.back().request.text, "Restart now?");
    EXPECT_EQ(fake.system().restartRequests, restart == MsgResult::Yes ? 1 : 0);
    // Clearing the fault and the file lets the next round set them up afresh.
    fake.files().ClearFaults();
    fake.files().RemoveFile(dir + "\\app.exe");
  }
}

// Run() without arguments is silent (/S /L); the data asks for a restart and a file is in use, yet
// no restart is requested and the need is logged once.
TEST_F(Installed, SilentRunNeverRestarts) {
  general = "UninstallRestart=1\r\n";
  Record("[Files]\r\n0=" + dir + "\\app.exe\r\n");
  fake.files().PutFile(dir + "\\app.exe", "MZ");
  fake.files().MarkInUse(dir + "\\app.exe");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake.system().restartRequests, 0);
  EXPECT_THAT(LogWith("Restart"), ElementsAre("Restart needed"));
}

// With nothing recorded, UninstallRestart=1 alone leads to the restart question after the result
// box.
TEST_F(Installed, RestartAskedForByTheInstallation) {
  general = "UninstallRestart=1\r\n";
  Record("");
  for (const MsgResult answer : {MsgResult::Yes, MsgResult::Ok, MsgResult::Yes}) fake.dialogs().Answer(answer);
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(fake.system().restartRequests, 1);
}

// With removal at restart not allowed, app.exe stays while b.txt still goes; the run ends with
// code 5 and lists the failure in the last box and in the log with the same line.
TEST_F(Installed, WhatCannotBeRemovedIsListedAndEndsWithCodeFive) {
  Record("[Files]\r\n0=" + dir + "\\app.exe\r\n1=" + dir + "\\b.txt\r\n");
  fake.files().PutFile(dir + "\\app.exe", "MZ");
  fake.files().PutFile(dir + "\\b.txt", "b");
  fake.files().MarkInUse(dir + "\\app.exe");
  fake.files().restartRemovalAllowed = false;
  for (const MsgResult answer : {MsgResult::Yes, MsgResult::Ok}) fake.dialogs().Answer(answer);

  EXPECT_EQ(Run({"/L"}), 5);
  EXPECT_FALSE(fake.files().FileExists(dir + "\\b.txt"));
  EXPECT_EQ(fake.dialogs().boxes.back().request.text,
            "Some items could not be removed:\r\n\r\nError file: " + dir + "\\app.exe");
  EXPECT_THAT(LogWith("Error"), ElementsAre("Error file: " + dir + "\\app.exe"));
}

// ---- paths that are never removed

TEST_F(Installed, ProtectedFoldersAndFilesAreRefusedWhateverTheDataSays) {
  // Roots, system and shared folders, user profiles and the temporary folder, written with odd
  // case, a missing or extra backslash, forward slashes, a climb out of the product folder with
  // .., a relative path or a network share.
  const char* refused[] = {
      "C:\\",
      "C:",
      "C:\\Windows",
      "c:\\windows\\SYSTEM32\\",
      "C:\\Program Files",
      "C:\\Program Files\\Common Files",
      "C:\\Users",
      "C:\\Users\\Test",
      "C:\\Users\\Other",
      "C:\\Users\\Test\\AppData\\Roaming",
      "C:\\ProgramData",
      "C:\\Users\\Test\\Temp",
      "C:\\Program Files\\Test App\\..\\..",
      "C:/Program Files/",
      "Program Files\\Test App",
      "\\\\server\\share",
  };
  std::string folders = "[Folders]\r\n";
  std::string files = "[Files]\r\n";
  // Each entry gets the same key in both sections; the key only advances after the file line.
  int key = 0;
  for (const char* path : refused) {
    folders += std::to_string(key) + "=" + path + "\r\n";
    files += std::to_string(key++) + "=" + path + "\r\n";
  }
  // Inside such folders a product's own folder is fine.
  const std::string own = "C:\\Users\\Test\\AppData\\Roaming\\Test App";
  // The product's own folder takes the next key and goes only into [Folders].
  folders += std::to_string(key) + "=" + own + "\r\n";
  // These folders exist so that their survival shows a refusal rather than a missing target.
  fake.files().MakeFolders(own);
  fake.files().MakeFolders("C:\\Users\\Other");
  fake.files().MakeFolders("C:\\Program Files\\Common Files");
  Record(folders + files);

  // Refusals count as failures, so the run ends with code 5, yet the own folder is still removed;
  // each refused entry leaves one log line per section.
  EXPECT_EQ(Run(), 5);
  EXPECT_FALSE(fake.files().FolderExists(own));
  for (const char* path : {"C:\\Users\\Other", "C:\\Program Files\\Common Files", "C:\\Users\\Test\\Temp"})
    EXPECT_TRUE(fake.files().FolderExists(path)) << path;
  EXPECT_EQ(LogWith("Refused folder: ").size(), std::size(refused));
  EXPECT_EQ(LogWith("Refused file: ").size(), std::size(refused));
}

}  // namespace
}  // namespace kw::test
