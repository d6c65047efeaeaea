// The shape of the installation run: the destination trimmed first, the
// stage texts in order, the setting-change broadcast, redirection around the
// stages, and the silent run's exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_run_support.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// Copied into a std::string so the tests can build paths with + and compare them against
// Edit1.Text() and the fake disk.
const std::string kApp = kAppDir;

// Every text LTask shows, in order.
class TaskTexts : public IControlView {
 public:
  // The view keeps a reference to the form, so each test detaches it with SetView(nullptr) before
  // the view goes out of scope.
  explicit TaskTexts(TForm1& form) : form_(form) {}
  // Called for every property change of every control; only LTask's text and ProgressBar1's
  // position are kept. Each setting of the text is recorded, even when it repeats, which is why
  // the expected list ends with three identical entries.
  void Changed(Control& control, ControlProperty property) override {
    if (&control == &form_.LTask && property == ControlProperty::Text) texts.push_back(control.Text());
    if (&control == &form_.ProgressBar1 && property == ControlProperty::Position) positions.push_back(control.Position());
  }
  std::vector<std::string> texts;
  std::vector<int> positions;

 private:
  TForm1& form_;
};

// The stage texts come from the [Install] keys of RunLanguageFile, in the order the run reaches
// each stage, not in key order.
TEST(RunStages, TextsInStageOrderAndTheBarAtTheEnds) {
  EngineRun run;
  run.Script("");  // no [Files]: the bar only jumps from 0 to 100
  ASSERT_TRUE(run.StartWizard());
  // Attached only after start-up, so text changes made during start-up are not recorded.
  TaskTexts view(run.form);
  run.form.SetView(&view);
  // std::nullopt means the run returned without throwing ProcessExit.
  ASSERT_EQ(run.Install(), std::nullopt);
  run.form.SetView(nullptr);
  EXPECT_THAT(view.texts, ElementsAre("Copying files...", "Making shortcuts...", "Associating...",
                                      "Writing registry...", "Writing INI files...", "Almost done...",
                                      "Almost done...", "Almost done..."));
  EXPECT_THAT(view.positions, ElementsAre(0, 100));
  EXPECT_TRUE(run.form.state.installationCompleted);
}

TEST(RunStages, EnglishDefaultsWhenTheLanguageFileLacksThem) {
  EngineRun run;
  // Replaces the language file set by the EngineRun constructor with DefaultLanguageFile alone,
  // which has no [Install] texts, so every stage shows the built-in English text.
  run.SetConfigFile("Englishkw.lng", DefaultLanguageFile());
  ASSERT_TRUE(run.StartWizard());
  TaskTexts view(run.form);
  run.form.SetView(&view);
  ASSERT_EQ(run.Install(), std::nullopt);
  run.form.SetView(nullptr);
  EXPECT_THAT(view.texts, ElementsAre("Installing files...", "Creating shortcuts...", "Creating associations...",
                                      "Creating registry entries...", "Modifying INI files...", "Finishing setup...",
                                      "Finishing setup...", "Finishing setup..."));
}

TEST(RunStages, DestinationIsTrimmedBeforeAnythingUsesIt) {
  EngineRun run;
  // The record targets <InstallDir>, so it resolves against the trimmed destination; Uninstall=1
  // makes the run write Uninstall.ini into that same folder.
  run.Script("Uninstall=1\r\n", "[Files]\r\n0=<InstallDir>\\a.txt?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "a.txt", "a");
  ASSERT_TRUE(run.StartWizard());
  // A leading space and tab, plus a trailing backslash and spaces. All of them are stripped,
  // leaving exactly kApp in the edit box and in every path built from it.
  run.form.Edit1.SetText(" \t" + kApp + "\\  ");
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.form.Edit1.Text(), kApp);
  EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
  EXPECT_TRUE(run.files.FileExists(kApp + "\\Uninstall.ini"));
}

TEST(RunStages, EnvironmentBroadcastOnlyWhenAVariableChanged) {
  // Three cases: no sections, which gives no broadcast; a record without the *? separators, which
  // changes nothing and so gives no broadcast; and one set plus one remove, which gives a single
  // "Environment" broadcast, not one per variable.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {"[Environments]\r\n0=not a usable record\r\n", {}},
      {"[Environments]\r\n0=V*?1*?OVERWRITE*?NO\r\n1=W*?*?REMOVE*?NO\r\n", {"Environment"}},
  };
  for (const auto& [sections, broadcasts] : cases) {
    SCOPED_TRACE(sections);
    // A fresh run for each case, so broadcasts from one case cannot carry into the next.
    EngineRun run;
    run.Script("", sections);
    ASSERT_TRUE(run.StartWizard());
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.shell.broadcasts, broadcasts);
  }
}

TEST(RunStages, RedirectionIsSwitchedOffAroundTheStagesOnlyForX64) {
  for (const bool x64 : {false, true}) {
    EngineRun run;
    run.Script(x64 ? "x64=1\r\n" : "", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?NO\r\n");
    run.AddPayload(0, "a.txt", "a");
    ASSERT_TRUE(run.StartWizard());
    bool offDuringFiles = false;
    // Called each time the fake dialogs pump messages. While LFile shows the file being copied, it
    // samples the redirection flag, which proves that redirection is off during the files stage
    // and not just toggled somewhere in the run.
    run.dialogs.OnEveryPump([&] {
      if (run.form.LFile.Text() == kApp + "\\a.txt") offDuringFiles = run.system.redirectionOff;
    });
    ASSERT_EQ(run.Install(), std::nullopt);
    // Start-up switches it off around its commands too.
    EXPECT_EQ(run.system.disableRedirectionCalls, x64 ? 2 : 0);
    EXPECT_EQ(run.system.revertRedirectionCalls, x64 ? 2 : 0);
    EXPECT_EQ(offDuringFiles, x64);
    // In both cases redirection is back on once the run has returned.
    EXPECT_FALSE(run.system.redirectionOff);
  }
}

// A 64-bit setup writes the system environment in the 64-bit view; the
// association keys are written without a view, whatever the setup.
TEST(RunStages, RegistryViewsOfTheEnvironmentAndTheAssociations) {
  for (const bool x64 : {false, true}) {
    SCOPED_TRACE(x64 ? "64-bit setup" : "32-bit setup");
    EngineRun run;
    run.Script(std::string("Uninstall=1\r\nx64=") + (x64 ? "1" : "0") + "\r\n",
               "[Environments]\r\n0=Tools*?C:\\Tools*?OVERWRITE*?YES\r\n"
               "[Extensions]\r\n0=kwt*?<InstallDir>\\Tool.exe*?Test File*?<InstallDir>\\Tool.exe*?0\r\n");
    // Set for both setups, so the x64 key is the only thing that differs between them.
    run.system.isWow64 = true;
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = true;
    // Cleared after start-up, so only registry changes made by the installation are counted.
    run.fake.journal().Clear();
    ASSERT_EQ(run.Install(), std::nullopt);
    int environment = 0, classes = 0;
    for (const fake::ChangeEvent& e : run.fake.journal().Events()) {
      if (e.kind != fake::change::kRegistryValueSet && e.kind != fake::change::kRegistryKeyCreated) continue;
      // Only the first detail pair is checked; an event with no details counts as having no 64-bit
      // view.
      const bool view64 =
          !e.details.empty() && e.details[0] == std::make_pair(std::string("view"), std::string("64-bit"));
      if (e.subject.find("\\Session Manager\\Environment") != std::string::npos) {
        ++environment;
        EXPECT_EQ(view64, x64) << e.subject;
      } else if (e.subject.rfind("HKEY_CLASSES_ROOT\\", 0) == 0) {
        ++classes;
        EXPECT_FALSE(view64) << e.subject;
      }
    }
    EXPECT_GE(environment, 1);
    // The single extension record is expected to produce at least two keys under
    // HKEY_CLASSES_ROOT.
    EXPECT_GE(classes, 2);
  }
}

TEST(RunStages, MissingRedirectionIsIgnored) {
  EngineRun run;
  run.Script("x64=1\r\n", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?NO\r\n");
  run.AddPayload(0, "a.txt", "a");
  ASSERT_TRUE(run.StartWizard());
  // Set after start-up. The x64 setup still copies its file and records no error when redirection
  // cannot be switched off.
  run.system.redirectionAvailable = false;
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

// ---------------------------------------------------------------------------
// A silent setup reports how it ended through its exit code.

TEST(SilentRun, ExitCodeTellsSuccessFromErrors) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "with an ignored file" : "clean");
    EngineRun run;
    run.Script("Uninstall=1\r\n", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
    run.AddPayload(0, "a.txt", "a");
    // With these arguments, Start runs the whole setup and returns its exit code, and a log file
    // must exist afterwards.
    run.system.arguments = {"/S", "/L"};
    // BuildSetupFile prepares the setup without starting it, unlike StartWizard, so that Start
    // below runs the whole setup.
    ASSERT_TRUE(run.BuildSetupFile());
    if (failing) {
      // An existing file that is in use makes the overwrite fail; answering Ignore lets the run go
      // on, but it counts as an error.
      run.files.PutFile(kApp + "\\a.txt", "old");
      run.files.MarkInUse(kApp + "\\a.txt");
      run.dialogs.Answer(MsgResult::Ignore);  // the box comes in silent mode too
    }
    EXPECT_EQ(run.Start(), failing ? kExitInstalledWithErrors : kExitSuccess);
    const std::optional<std::string> log = run.LogText();
    ASSERT_TRUE(log.has_value());
    // The log opens with the module path, followed by the application's name and version.
    EXPECT_THAT(*log, ::testing::StartsWith(run.system.modulePath + "\r\nTest App 1.0\r\n"));
    EXPECT_EQ(log->find("Error file: " + kApp + "\\a.txt\r\n") != std::string::npos, failing);
    // The work folder is removed in both cases, and the uninstall data is still written when a
    // file was ignored.
    EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
    EXPECT_EQ(run.files.FileExists(kApp + "\\Uninstall.ini"), true);
  }
}

}  // namespace
}  // namespace kw::test
