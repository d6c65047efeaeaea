// File associations: the four keys of a record with four or five fields, the
// user's choice of program removed, the association box, what is recorded
// for the uninstaller, and failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// A std::string copy of kAppDir, so expected values can be built with +. The <InstallDir>
// placeholder in the first association case expands to this folder.
const std::string kApp = kAppDir;
// Explorer keeps its per-extension choices under this key in HKEY_CURRENT_USER. The tests append
// ".txt\\UserChoice" or ".txt\\OpenWithList" to it.
const std::string kFileExts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// An EngineRun whose script carries an [Extensions] section made of the given records. By default
// the setup keys hold Uninstall=1, so every registry key made is recorded in kwuninstall.ini and
// KeyLines can read it back.
struct AssociationRun : EngineRun {
  explicit AssociationRun(const std::string &records, const std::string &setupKeys = "Uninstall=1\r\n") {
    Script(setupKeys, "[Extensions]\r\n" + records);
  }
  // silentSetup is set only after a successful start, so it affects Install but not start-up. A
  // failed start returns false for ASSERT_TRUE to report.
  bool Begin() {
    if (!StartWizard()) return false;
    form.state.silentSetup = true;
    return true;
  }
  std::string Default(const std::string &key) {
    const auto value = registry.Value(RegRoot::ClassesRoot, key, "");
    return value ? value->text : "<none>";
  }
  // Collects every value of the RegistryKeys section of kwuninstall.ini in the work folder, in the
  // order ReadKeys returns the keys. The tests expect an empty list when nothing was recorded.
  std::vector<std::string> KeyLines() {
    std::vector<std::string> lines;
    const IniDocument data(fake.profile(), WorkDir() + "\\kwuninstall.ini");
    for (const std::string &key : data.ReadKeys("RegistryKeys")) lines.push_back(data.ReadString("RegistryKeys", key));
    return lines;
  }
};

// A record is extension, program, description, icon file and icon index, separated by "*?". For
// "txt", the ".txt" default names the class "txtfile". That class holds the description,
// DefaultIcon holds "icon,index" (an empty icon file falls back to the program), and
// shell\open\command holds the quoted program followed by "%1".
TEST(Associations, KeysOfRecordsWithFourAndFiveFields) {
  struct Case {
    const char *record;
    const char *ext;
    std::string description, icon, command;
  };
  const Case cases[] = {
      // The lost empty icon index of a record ending in the separator counts as
      // 0.
      {"txt*?<InstallDir>\\app.exe*?Text file*?*?", "txt", "Text file", kApp + "\\app.exe,0",
       "\"" + kApp + "\\app.exe\" \"%1\""},
      {"txt*?C:\\App\\app.exe*?Text file*?C:\\App\\doc.ico*?2", "txt", "Text file", "C:\\App\\doc.ico,2",
       "\"C:\\App\\app.exe\" \"%1\""},
      {"dnote*?C:\\App\\app.exe*?<AppName> note*?C:\\App\\doc.ico*?", "dnote", "Test App note", "C:\\App\\doc.ico,0",
       "\"C:\\App\\app.exe\" \"%1\""},
      // Written with its dot, the extension still registers itself.
      {".md*?\"C:\\App\\app.exe\"*?Markdown*?*?*?", "md", "Markdown", "\"C:\\App\\app.exe\",0",
       "\"C:\\App\\app.exe\" \"%1\""},
  };
  // Each case gets a fresh run, so neither the registry nor the recorded keys carry over from the
  // previous record.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.record);
    AssociationRun run(std::string("0=") + c.record + "\r\n");
    ASSERT_TRUE(run.Begin());
    ASSERT_EQ(run.Install(), std::nullopt);
    // The class name is the extension without its dot plus "file", so ".md" gives "mdfile".
    const std::string ext = c.ext, cls = ext + "file";
    EXPECT_EQ(run.Default("." + ext), cls);
    EXPECT_EQ(run.Default(cls), c.description);
    EXPECT_EQ(run.Default(cls + "\\DefaultIcon"), c.icon);
    EXPECT_EQ(run.Default(cls + "\\shell\\open\\command"), c.command);
    EXPECT_EQ(run.registry.Value(RegRoot::ClassesRoot, cls + "\\shell\\open\\command", "")->type, RegType::String);
    // Only the extension key and the class key are recorded, in that order. The DefaultIcon and
    // command subkeys are not listed separately.
    EXPECT_THAT(run.KeyLines(), ElementsAre("HKEY_CLASSES_ROOT\\." + ext, "HKEY_CLASSES_ROOT\\" + cls));
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

// A record is taken only with five fields, or four when it ended in the separator and lost an
// empty fifth. The four-field record without a trailing separator, the six-field record and the
// three-field record are all skipped silently, without an error.
TEST(Associations, OtherFieldCountsAreIgnored) {
  AssociationRun run(
      "0=txt*?C:\\app.exe*?Text*?C:\\x.ico\r\n"           // four fields, nothing lost
      "1=txt*?C:\\app.exe*?Text*?C:\\x.ico*?1*?more\r\n"  // six
      "2=txt*?C:\\app.exe*?Text*?\r\n");                  // three and a lost one
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_FALSE(run.registry.HasKey(RegRoot::ClassesRoot, ".txt"));
  EXPECT_THAT(run.KeyLines(), ElementsAre());
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

TEST(Associations, ExistingAssociationReplacedAndOnlyTheUserChoiceRemoved) {
  AssociationRun run("0=txt*?C:\\App\\app.exe*?Text*?*?0\r\n");
  // The default value of ".txt" already names another class; the install must overwrite it.
  run.registry.PutString(RegRoot::ClassesRoot, ".txt", "", "oldfile");
  run.registry.PutString(RegRoot::CurrentUser, kFileExts + ".txt\\UserChoice", "Progid", "Other.Editor");
  // The subkey below UserChoice checks that removing UserChoice takes its whole subtree.
  run.registry.PutString(RegRoot::CurrentUser, kFileExts + ".txt\\UserChoice\\Deeper", "x", "y");
  run.registry.PutString(RegRoot::CurrentUser, kFileExts + ".txt\\OpenWithList", "a", "other.exe");
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.Default(".txt"), "txtfile");
  EXPECT_FALSE(run.registry.HasKey(RegRoot::CurrentUser, kFileExts + ".txt\\UserChoice"));
  EXPECT_TRUE(run.registry.HasKey(RegRoot::CurrentUser, kFileExts + ".txt\\OpenWithList"));
  EXPECT_THAT(run.KeyLines(), ElementsAre("HKEY_CLASSES_ROOT\\.txt", "HKEY_CLASSES_ROOT\\txtfile"));
  // The shell gets one association notice after this single record is made.
  EXPECT_EQ(run.shell.associationNotices, 1);
}

// A visible, ticked box writes every record. A visible, unticked box writes none. A hidden box
// writes them whatever its tick.
TEST(Associations, TheAssociationBoxDecides) {
  struct Case {
    const char *name;
    bool visible, ticked, written;
  };
  const Case cases[] = {
      {"ticked", true, true, true},
      {"unticked", true, false, false},
      {"hidden", false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AssociationRun run(
        "0=txt*?C:\\app.exe*?Text*?*?0\r\n"
        "1=log*?C:\\app.exe*?Log*?*?0\r\n");
    ASSERT_TRUE(run.Begin());
    ASSERT_TRUE(run.form.CheckAssociate.Visible());  // start-up shows it for [Extensions]
    run.form.CheckAssociate.SetVisible(c.visible);
    run.form.CheckAssociate.SetChecked(c.ticked);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.registry.HasKey(RegRoot::ClassesRoot, ".txt"), c.written);
    EXPECT_EQ(run.registry.HasKey(RegRoot::ClassesRoot, "logfile"), c.written);
    // Two records with two recorded keys each gives 4.
    EXPECT_EQ(run.KeyLines().size(), c.written ? 4u : 0u);
  }
}

// With Uninstall=0 the association is still made but nothing is recorded. The second run has no
// [Extensions] section at all and sends no association notice.
TEST(Associations, WithoutUninstallDataNothingIsRecordedAndNoSectionNoNotice) {
  AssociationRun run("0=txt*?C:\\app.exe*?Text*?*?0\r\n", "Uninstall=0\r\n");
  ASSERT_TRUE(run.Begin());
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.Default(".txt"), "txtfile");
  EXPECT_THAT(run.KeyLines(), ElementsAre());

  EngineRun plain;
  ASSERT_TRUE(plain.StartWizard());
  ASSERT_EQ(plain.Install(), std::nullopt);
  EXPECT_EQ(plain.shell.associationNotices, 0);
}

// Each case makes the first record fail, by a refused key creation or by an extension that cannot
// be used. The failure is logged with the extension, shown in one box and marks the run as having
// errors. The second record is still made and recorded.
TEST(Associations, FailuresAreReportedAndNotRecorded) {
  struct Case {
    const char *name;
    std::string record;
    const char *failingKey;  // under HKEY_CLASSES_ROOT
    std::string logLine;
  };
  const Case cases[] = {
      {"class key", "0=txt*?C:\\app.exe*?Text*?*?0", "txtfile", "Error association: .txt"},
      {"extension key", "0=txt*?C:\\app.exe*?Text*?*?0", ".txt", "Error association: .txt"},
      {"command key", "0=txt*?C:\\app.exe*?Text*?*?0", "txtfile\\shell\\open\\command", "Error association: .txt"},
      {"an extension that names other keys", "0=txt\\shell*?C:\\app.exe*?Text*?*?0", "",
       "Error association: .txt\\shell"},
      {"an empty extension", "0=*?C:\\app.exe*?Text*?*?0", "", "Error association: ."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AssociationRun run(c.record + "\r\n1=log*?C:\\app.exe*?Log*?*?0\r\n");
    // An empty failingKey means no fault is injected; the record's own extension is what gets it
    // refused.
    if (*c.failingKey != '\0') run.registry.FailCreate(RegRoot::ClassesRoot, c.failingKey);
    // StartWizard is used instead of Begin so silentSetup stays off and the error box is shown;
    // the queued Ok answers it.
    ASSERT_TRUE(run.StartWizard());
    run.dialogs.Answer(MsgResult::Ok);
    ASSERT_EQ(run.Install(), std::nullopt);
    EXPECT_THAT(run.LogLines(), ElementsAre(c.logLine));
    ASSERT_EQ(run.dialogs.boxes.size(), 1u);
    EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating association for:");
    EXPECT_EQ(run.dialogs.boxes[0].request.caption, "Setup");
    EXPECT_TRUE(run.form.state.errorsOccurred);
    // The failed record is not recorded; the next one is made.
    EXPECT_THAT(run.KeyLines(), ElementsAre("HKEY_CLASSES_ROOT\\.log", "HKEY_CLASSES_ROOT\\logfile"));
    // An empty extension would have produced the class name "file"; this checks that no such key
    // was created.
    EXPECT_FALSE(run.registry.HasKey(RegRoot::ClassesRoot, "file"));
  }
}

}  // namespace
}  // namespace kw::test
