// [INI] values and [Environments] variables: what is written, what the
// uninstaller is told, and how failures are reported without stopping the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives whole installs through EngineRun to check [INI] and [Environments] records: what they
// write, what the uninstall data lists, and how failures show up in the log, message boxes and
// exit code. Each case builds a fresh EngineRun and calls Script, then StartWizard, then arranges
// the fakes (files, registry, queued answers), then calls Install, which returns nullopt when the
// run finished. Table-driven tests wrap each case in SCOPED_TRACE so a failure names its case.
// Results are read back from the fake profile, registry, uninstall sections, log and shell
// broadcasts.
const std::string kApp = kAppDir;
// kEnvKey is the HKLM path that holds system variables. kEnvName is the same path with the root
// prefixed and a trailing backslash, so appending a variable name gives the form the log and error
// boxes use.
const std::string kEnvKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kEnvName = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\";

// [Files] lines other than those the run writes for the uninstaller itself.
std::vector<std::string> RecordedFiles(EngineRun& run) {
  std::vector<std::string> lines;
  for (const std::string& line : run.UninstallLines("Files")) {
    // This is a substring search, so any line holding "<kApp>\Uninstall." anywhere is dropped,
    // whatever its number prefix.
    if (line.find(kApp + "\\Uninstall.") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string IniValue(EngineRun& run, const std::string& file, const std::string& section, const std::string& key) {
  return run.fake.profile().ReadString(file, section, key, "<none>");
}

// ---------------------------------------------------------------------------
// An [INI] record writes one value; an existing value stays unless the record
// says overwrite; what was written is recorded when both flags ask for it.

struct IniCase {
  const char* name;
  const char* existing;  // the file's text before the run, nullptr: no file
  std::string records;   // [INI] section body
  std::string value;     // [S] K afterwards
  // files are the expected [Files] lines after RecordedFiles filters them; iniValues are the
  // expected [INIValues] lines.
  std::vector<std::string> files, iniValues;
  // Goes after "Uninstall=" in the setup settings. With "0" no uninstall data is kept, so even a
  // YES record lists nothing.
  const char* uninstall = "1";
};

TEST(IniRecords, WriteKeepAndRecord) {
  const std::string ini = kApp + "\\app.ini";
  // An [INIValues] line holds file, section and key joined by "*?", without the value.
  const std::string keyLine = ini + "*?S*?K";
  // Record fields are file, section, key, value, overwrite flag and uninstall flag. Placeholders
  // expand, so "v <AppName>" becomes "v Test App". Section and key match regardless of case, since
  // "[s] k=old" is replaced, and flags accept "yes". The file goes to [Files] as "2=" only when
  // the run created it. A record with five fields, or with an empty sixth, writes nothing.
  const IniCase cases[] = {
      {"new file: file and value recorded", nullptr, "0=<InstallDir>\\app.ini*?S*?K*?v <AppName>*?NO*?YES\r\n",
       "v Test App", {"2=" + ini}, {"0=" + keyLine}},
      {"existing value kept, nothing recorded", "[S]\r\nK=old\r\n", "0=" + ini + "*?S*?K*?new*?NO*?YES\r\n", "old", {}, {}},
      {"overwrite in any case, only the value recorded", "[s]\r\nk=old\r\n", "0=" + ini + "*?S*?K*?new*?yes*?yes\r\n",
       "new", {}, {"0=" + keyLine}},
      {"missing key written without overwrite", "[S]\r\nOther=1\r\n", "0=" + ini + "*?S*?K*?new*?NO*?YES\r\n", "new",
       {}, {"0=" + keyLine}},
      {"uninstall field other than YES", nullptr, "0=" + ini + "*?S*?K*?new*?NO*?Y\r\n", "new", {}, {}},
      {"setup without uninstall data", nullptr, "0=" + ini + "*?S*?K*?new*?NO*?YES\r\n", "new", {}, {}, "0"},
      {"two records, two numbers", nullptr,
       "0=" + ini + "*?S*?K*?one*?NO*?YES\r\n1=" + ini + "*?S*?K2*?two*?NO*?YES\r\n", "one", {"2=" + ini},
       {"0=" + keyLine, "1=" + ini + "*?S*?K2"}},
      {"five fields", nullptr, "0=" + ini + "*?S*?K*?new*?NO\r\n", "<none>", {}, {}},
      {"empty last field is lost", nullptr, "0=" + ini + "*?S*?K*?new*?NO*?\r\n", "<none>", {}, {}},
  };
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    // The first string carries setup settings such as Uninstall= and x64=; the second carries the
    // record sections.
    run.Script(std::string("Uninstall=") + c.uninstall + "\r\n", "[INI]\r\n" + c.records);
    ASSERT_TRUE(run.StartWizard());
    // The folder and file are made after StartWizard and before Install, so the records meet them
    // as pre-existing.
    run.files.MakeFolders(kApp);
    if (c.existing != nullptr) run.files.PutFile(ini, c.existing);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(IniValue(run, ini, "S", "K"), c.value);
    EXPECT_THAT(RecordedFiles(run), ElementsAreArray(c.files));
    EXPECT_THAT(run.UninstallLines("INIValues"), ElementsAreArray(c.iniValues));
    // Short records write nothing, yet no case sets errorsOccurred, so they are skipped rather
    // than reported.
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

TEST(IniRecords, RedirectionOffForEachRecordOfA64BitSetup) {
  EngineRun run;
  run.Script("x64=1\r\n", "[INI]\r\n0=C:\\a.ini*?S*?K*?v*?NO*?NO\r\n");
  ASSERT_TRUE(run.StartWizard());
  bool offWhileWriting = false;
  // Samples the redirection flag on each pump while the task label shows the INI stage, proving
  // the write happens with redirection off.
  run.dialogs.OnEveryPump([&] {
    if (run.form.LTask.Text() == "Writing INI files...") offWhileWriting = run.system.redirectionOff;
  });
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(IniValue(run, "C:\\a.ini", "S", "K"), "v");
  // Start-up's commands, the whole run, the record.
  EXPECT_EQ(run.system.disableRedirectionCalls, 3);
  // Equal counts show each disable is paired with a revert.
  EXPECT_EQ(run.system.revertRedirectionCalls, 3);
  EXPECT_TRUE(offWhileWriting);  // the run's own switch still holds after the record's
  // Once the run is over, redirection is back on.
  EXPECT_FALSE(run.system.redirectionOff);
}

TEST(IniRecords, AFailedWriteIsReportedRecordsNothingAndTheRunGoesOn) {
  // The same failure is run once with the wizard, where a box must appear, and once silent, where
  // none may.
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "wizard");
    EngineRun run;
    // The first record points into a folder that does not exist. The second must still be written
    // and recorded.
    run.Script("Uninstall=1\r\n",
               "[INI]\r\n0=C:\\Missing\\Folder\\a.ini*?S*?Key*?v*?YES*?YES\r\n1=C:\\b.ini*?S*?K*?v*?NO*?YES\r\n");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = silent;
    // Queues Ok for the one expected error box. Silent runs queue nothing.
    if (!silent) run.dialogs.Answer(MsgResult::Ok);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_THAT(run.LogLines(), ElementsAre("Error INI file: C:\\Missing\\Folder\\a.ini"));
    EXPECT_TRUE(run.form.state.errorsOccurred);
    EXPECT_FALSE(run.files.FileExists("C:\\Missing\\Folder\\a.ini"));
    EXPECT_THAT(RecordedFiles(run), ElementsAre("2=C:\\b.ini"));
    // The failed record leaves no entry, so the record that succeeded takes number 0.
    EXPECT_THAT(run.UninstallLines("INIValues"), ElementsAre("0=C:\\b.ini*?S*?K"));
    if (silent) {
      EXPECT_THAT(run.dialogs.boxes, ElementsAre());
    } else {
      ASSERT_EQ(run.dialogs.boxes.size(), 1u);
      const MessageRequest& box = run.dialogs.boxes[0].request;
      // Heading, file, key, a blank line, then the system error text.
      EXPECT_EQ(box.text, "Error writing INI value:\r\nC:\\Missing\\Folder\\a.ini\r\nKey\r\n\r\nAccess is denied.");
      EXPECT_EQ(box.caption, "Setup");
      EXPECT_EQ(box.icon, MsgIcon::Error);
      EXPECT_TRUE(box.ownedByWindow);
    }
  }
}

// ---------------------------------------------------------------------------
// An [Environments] record changes one system variable; the uninstaller is
// told what was added (U), what was replaced (W) or what was created (D).

struct EnvironmentCase {
  const char* name;
  std::optional<RegValue> before;  // "Tools" before the run
  std::string record;
  std::optional<RegValue> after;
  std::vector<std::string> recorded;  // [Environment]
};

// These build string values of the plain and expandable types, with the other fields zero and
// empty.
RegValue Sz(const std::string& text) { return RegValue{RegType::String, text, 0, {}}; }
RegValue ExpandSz(const std::string& text) { return RegValue{RegType::ExpandString, text, 0, {}}; }

TEST(EnvironmentRecords, ModesAndWhatTheUninstallerIsTold) {
  // Record fields are name, value, mode and uninstall flag. APPEND and PREPEND treat the variable
  // as a ";" list, and modes match regardless of case. Matching compares whole items without
  // regard to case: "c:\tools" counts as present, while "C:\Tools\Bin" does not. Only OVERWRITE
  // and list adds are recorded: U with the added item, W with the old value, or D when the
  // variable was created.
  const EnvironmentCase cases[] = {
      {"append to a list", Sz("A;B"), "Tools*?C:\\Tools*?APPEND*?YES", Sz("A;B;C:\\Tools"), {"0=UTools*?C:\\Tools"}},
      {"prepend to a list", Sz("A;B"), "Tools*?C:\\Tools*?PREPEND*?YES", Sz("C:\\Tools;A;B"), {"0=UTools*?C:\\Tools"}},
      {"append to a missing variable creates it", std::nullopt, "Tools*?C:\\Tools*?APPEND*?YES", Sz("C:\\Tools"),
       {"0=DTools"}},
      {"overwrite keeps the old value for the uninstaller", Sz("old"), "Tools*?new*?OVERWRITE*?YES", Sz("new"),
       {"0=WTools*?old"}},
      {"overwrite creates", std::nullopt, "Tools*?<AppName>*?overwrite*?yes", Sz("Test App"), {"0=DTools"}},
      {"an expandable list stays expandable", ExpandSz("%SystemRoot%;B"), "Tools*?C:\\Tools*?Append*?YES",
       ExpandSz("%SystemRoot%;B;C:\\Tools"), {"0=UTools*?C:\\Tools"}},
      {"an item already in the list is not added or recorded", Sz("A;c:\\tools;B"), "Tools*?C:\\Tools*?APPEND*?YES",
       Sz("A;c:\\tools;B"), {}},
      {"a longer item holding the value is another item", Sz("C:\\Tools\\Bin"), "Tools*?C:\\Tools*?PREPEND*?YES",
       Sz("C:\\Tools;C:\\Tools\\Bin"), {"0=UTools*?C:\\Tools"}},
      {"remove is not recorded", Sz("x"), "Tools*?*?REMOVE*?YES", std::nullopt, {}},
      {"remove of a missing variable does nothing", std::nullopt, "Tools*?*?REMOVE*?YES", std::nullopt, {}},
      {"unknown mode changes nothing", Sz("x"), "Tools*?y*?ADD*?YES", Sz("x"), {}},
      {"not recorded without the flag", std::nullopt, "Tools*?y*?OVERWRITE*?NO", Sz("y"), {}},
      {"three fields", std::nullopt, "Tools*?y*?OVERWRITE", std::nullopt, {}},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.Script("Uninstall=1\r\n", "[Environments]\r\n0=" + c.record + "\r\n");
    ASSERT_TRUE(run.StartWizard());
    // Seeded after StartWizard so the run sees it as already present.
    if (c.before) run.registry.Put(RegRoot::LocalMachine, kEnvKey, "Tools", *c.before);
    ASSERT_EQ(run.Install(), std::nullopt);
    const std::optional<RegValue> after = run.registry.Value(RegRoot::LocalMachine, kEnvKey, "Tools");
    // ASSERT stops the case here when presence differs, so c.after is only dereferenced below when
    // it holds a value.
    ASSERT_EQ(after.has_value(), c.after.has_value());
    if (after) {
      EXPECT_EQ(after->text, c.after->text);
      EXPECT_EQ(after->type, c.after->type);
    }
    EXPECT_THAT(run.UninstallLines("Environment"), ElementsAreArray(c.recorded));
    // Programs are told only when a variable changed.
    const bool changed = c.before.has_value() != c.after.has_value() || (after && after->text != c.before->text);
    EXPECT_EQ(run.shell.broadcasts, changed ? std::vector<std::string>{"Environment"} : std::vector<std::string>{});
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

TEST(EnvironmentRecords, OneBroadcastAfterTheLastRecordAndEntriesListedOnce) {
  EngineRun run;
  // A is created, B is created, A is removed, then A is created again with "4".
  run.Script("Uninstall=1\r\n",
             "[Environments]\r\n0=A*?1*?OVERWRITE*?YES\r\n1=B*?2*?OVERWRITE*?YES\r\n2=A*?3*?REMOVE*?YES\r\n"
             "3=A*?4*?OVERWRITE*?YES\r\n");
  ASSERT_TRUE(run.StartWizard());
  std::vector<std::string> broadcastsWhileApplying;
  run.dialogs.OnEveryPump([&] {
    if (run.form.LTask.Text() == "Almost done...") broadcastsWhileApplying = run.shell.broadcasts;
  });
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.shell.broadcasts, ElementsAre("Environment"));
  // A is listed once as created even though it was created twice, and the remove between adds no
  // line.
  EXPECT_THAT(run.UninstallLines("Environment"), ElementsAre("0=DA", "1=DB"));
  EXPECT_EQ(run.registry.Value(RegRoot::LocalMachine, kEnvKey, "A")->text, "4");
}

TEST(EnvironmentRecords, FailuresAreReportedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::function<void(EngineRun&)> arrange;
    std::string record;
    bool reported;
  };
  // The last case makes the appended list longer than a variable may hold. A REMOVE on a missing
  // key is not treated as a failure.
  const Case cases[] = {
      {"write refused", [](EngineRun& r) { r.registry.FailSet(RegRoot::LocalMachine, kEnvKey); },
       "Tools*?x*?OVERWRITE*?YES", true},
      {"key missing", [](EngineRun& r) { r.registry.DeleteKey(RegRoot::LocalMachine, kEnvKey, false); },
       "Tools*?x*?APPEND*?YES", true},
      {"key missing for a remove", [](EngineRun& r) { r.registry.DeleteKey(RegRoot::LocalMachine, kEnvKey, false); },
       "Tools*?x*?REMOVE*?YES", false},
      {"value beyond what an environment holds",
       [](EngineRun& r) { r.registry.Put(RegRoot::LocalMachine, kEnvKey, "Tools", Sz(std::string(32760, 'a'))); },
       "Tools*?C:\\Tools*?APPEND*?YES", true},
  };
  for (const Case& c : cases) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (silent ? ", silent" : ", wizard"));
      EngineRun run;
      // The trailing [INI] record shows that the stage after environments still runs after a
      // failure.
      run.Script("Uninstall=1\r\n", "[Environments]\r\n0=" + c.record + "\r\n[INI]\r\n0=C:\\a.ini*?S*?K*?v*?NO*?NO\r\n");
      ASSERT_TRUE(run.StartWizard());
      run.form.state.silentSetup = silent;
      c.arrange(run);
      // Ok is queued only when a box will actually appear.
      if (c.reported && !silent) run.dialogs.Answer(MsgResult::Ok);
      // Snapshot taken after arrange, so the later comparison shows the failed record left the
      // variable untouched.
      const std::optional<RegValue> arranged = run.registry.Value(RegRoot::LocalMachine, kEnvKey, "Tools");
      ASSERT_EQ(run.Install(), std::nullopt);
      EXPECT_EQ(run.form.state.errorsOccurred, c.reported);
      EXPECT_EQ(run.LogLines(), c.reported ? std::vector<std::string>{"Error registry value: " + kEnvName + "Tools"}
                                           : std::vector<std::string>{});
      EXPECT_EQ(run.dialogs.boxes.size(), c.reported && !silent ? 1u : 0u);
      if (!run.dialogs.boxes.empty()) {
        EXPECT_EQ(run.dialogs.boxes[0].request.text,
                  "Error creating registry value:\r\n" + kEnvName + "Tools\r\n\r\nAccess is denied.");
      }
      // Nothing half-done: the variable as it was, nothing recorded, no broadcast.
      const std::optional<RegValue> after = run.registry.Value(RegRoot::LocalMachine, kEnvKey, "Tools");
      EXPECT_EQ(after.has_value(), arranged.has_value());
      if (after && arranged) {
        EXPECT_EQ(after->text, arranged->text);
      }
      EXPECT_THAT(run.UninstallLines("Environment"), ElementsAre());
      EXPECT_THAT(run.shell.broadcasts, ElementsAre());
      EXPECT_EQ(IniValue(run, "C:\\a.ini", "S", "K"), "v");  // the next stage still ran
    }
  }
}

TEST(EnvironmentRecords, SilentRunWithAFailureEndsWithCodeFive) {
  EngineRun run;
  run.Script("Uninstall=1\r\n", "[Environments]\r\n0=Tools*?x*?OVERWRITE*?YES\r\n");
  // "/S" makes the run silent from its arguments, and BuildSetupFile with Start runs the whole
  // program rather than the wizard steps.
  run.system.arguments = {"/S"};
  ASSERT_TRUE(run.BuildSetupFile());
  run.registry.FailSet(RegRoot::LocalMachine, kEnvKey);
  // The write failure must surface only through the exit code, with no box shown.
  EXPECT_EQ(run.Start(), kExitInstalledWithErrors);
  EXPECT_THAT(run.dialogs.boxes, ElementsAre());
}

}  // namespace
}  // namespace kw::test
