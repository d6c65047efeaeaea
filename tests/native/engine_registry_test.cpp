// Registry values of the script: data conversion per type, the records'
// roots, views and overwrite rule, what is recorded for the uninstaller, and
// the failures that let the run go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/registry_entries.h"
#include "platform/registry_paths.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;

// Leading spaces and one sign are allowed; hex takes $, 0x, 0X, x or X. Decimals must fit the
// signed 32-bit range, and a negative wraps to two's complement, so -1 gives FFFFFFFF and decimal
// 4294967295 fails. A sign may precede hex: "-$1" gives FFFFFFFF. Trailing spaces, exponents and
// bare prefixes fail.
TEST(RegistryData, DoubleWords) {
  const std::pair<const char *, std::optional<uint32_t>> cases[] = {
      {"0", 0u},
      {"  42", 42u},
      {"+7", 7u},
      {"2147483647", 0x7FFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"-1", 0xFFFFFFFFu},
      {"$FFFFFFFF", 0xFFFFFFFFu},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"0Xff", 0xFFu},
      {"x10", 0x10u},
      {"X10", 0x10u},
      {"-$1", 0xFFFFFFFFu},
      {"-x2", 0xFFFFFFFEu},
      {"4294967295", std::nullopt},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {"1e3", std::nullopt},
      {"$G", std::nullopt},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    // nullopt means the text is rejected as a whole; no partial number is returned.
    EXPECT_EQ(ParseRegistryDword(text), expected);
  }
}

// Two hex digits per byte, each pair followed by a space, comma or hyphen, or by the end of the
// text. Empty text gives an empty value, not a failure, and a lone digit fails.
TEST(RegistryData, BinaryPairsWithSeparators) {
  using Bytes = std::vector<uint8_t>;
  const std::pair<std::string, std::optional<Bytes>> cases[] = {
      {"", Bytes{}},
      {"0A 0B 0C", Bytes{0x0A, 0x0B, 0x0C}},
      {"0a,0b,0c", Bytes{0x0A, 0x0B, 0x0C}},
      {"ff-00", Bytes{0xFF, 0x00}},
      {"0A 0B ", Bytes{0x0A, 0x0B}},  // a trailing separator
      {"7F", Bytes{0x7F}},
      {"GG", std::nullopt},
      {"0A 0G", std::nullopt},
      {"0A 0B 0", std::nullopt},  // half a byte at the end
      {"0A0B0C", std::nullopt},   // no separators: the steps would read 0A B0
      {"A", std::nullopt},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_EQ(ParseRegistryBinary(text), expected);
  }
}

TEST(RegistryData, BinaryAtMost4096Bytes) {
  std::string text;
  // Exactly kMaxBinaryValueBytes groups, each ending in a separator, the last one included.
  for (size_t i = 0; i < kMaxBinaryValueBytes; ++i) text += "AB ";
  const auto most = ParseRegistryBinary(text);
  ASSERT_TRUE(most.has_value());
  EXPECT_EQ(most->size(), kMaxBinaryValueBytes);
  EXPECT_EQ(most->back(), 0xAB);
  // Appending "CD" makes one byte beyond the limit, which rejects the whole text rather than
  // cutting it.
  EXPECT_EQ(ParseRegistryBinary(text + "CD"), std::nullopt);
}

// Short and long names are matched regardless of case and shown in long form. Anything else falls
// back to the current user with known false, and its shown name is the text in upper case, e.g.
// "hkcc" becomes "HKCC".
TEST(RegistryData, RootNames) {
  struct Case {
    const char *text;
    RegRoot root;
    const char *shown;
    bool known;
  };
  const Case cases[] = {
      {"HKCR", RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", true},
      {"hkey_classes_root", RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", true},
      {"HKCU", RegRoot::CurrentUser, "HKEY_CURRENT_USER", true},
      {"hklm", RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", true},
      {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", true},
      {"Hku", RegRoot::Users, "HKEY_USERS", true},
      {"HKEY_USERS", RegRoot::Users, "HKEY_USERS", true},
      {"hkcc", RegRoot::CurrentUser, "HKCC", false},
      {"", RegRoot::CurrentUser, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const RegistryRootName name = ParseRegistryRoot(c.text);
    EXPECT_EQ(name.root, c.root);
    EXPECT_EQ(name.shownName, c.shown);
    EXPECT_EQ(name.known, c.known);
  }
}

// The setup script, its variables, the prerequisites and the uninstall data
// all cut a path at its first "\"; without one there is no root part.
TEST(RegistryData, PathsCutAtTheirFirstBackslash) {
  struct Case {
    const char* path;
    RegRoot root;
    const char* shown;
    const char* key;
  };
  // With a backslash, the first part is always read as a root, even plain "Software", which
  // becomes an unknown root shown as "SOFTWARE". Without one, the shown name is empty and the
  // whole text is the key. "HKU\\" gives an empty key.
  const Case cases[] = {
      {"HKLM\\Software\\Maker\\App", RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "Software\\Maker\\App"},
      {"hkey_classes_root\\.txt\\", RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", ".txt\\"},
      {"Software\\Maker", RegRoot::CurrentUser, "SOFTWARE", "Maker"},  // the first part is read as a root
      {"Software", RegRoot::CurrentUser, "", "Software"},
      {"HKLM", RegRoot::CurrentUser, "", "HKLM"},
      {"HKU\\", RegRoot::Users, "HKEY_USERS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RegistryPath path = SplitRegistryPath(c.path);
    EXPECT_EQ(path.root.root, c.root);
    EXPECT_EQ(path.root.shownName, c.shown);
    EXPECT_EQ(path.key, c.key);
  }
}

// One installation with the given [Registry] records (and [Setup] keys).
struct RegistryRun : EngineRun {
  // The records go into the [Registry] section. The default setup keys keep uninstall data so the
  // Lines checks have something to read.
  explicit RegistryRun(const std::string &records, const std::string &setupKeys = "Uninstall=1\r\n") {
    Script(setupKeys, "[Registry]\r\n" + records);
  }
  // Starts, runs silently (no error boxes) and returns the exit of the run.
  bool InstallSilently() {
    // false when the wizard does not start; otherwise true only if Install returns no exit code.
    if (!StartWizard()) return false;
    form.state.silentSetup = true;
    return !Install().has_value();
  }
  // Reads the uninstall data from the file the run writes in its work folder, so it sees only what
  // was saved.
  std::vector<std::string> Lines(const char *section) {
    std::vector<std::string> lines;
    const IniDocument data(fake.profile(), WorkDir() + "\\kwuninstall.ini");
    for (const std::string &key : data.ReadKeys(section)) lines.push_back(key + "=" + data.ReadString(section, key));
    return lines;
  }
  // view64 selects the fake registry's 64-bit view; the default is the 32-bit one.
  std::optional<RegValue> Value(RegRoot root, const std::string &path, const std::string &name, bool view64 = false) {
    return registry.Value(root, path, name, view64);
  }
};

// The record fields are key path, value name, type, data, overwrite flag and remove flag. The type
// matches regardless of case, and an empty name means the key's default value.
TEST(RegistryRecords, EveryTypeStoredWithItsData) {
  RegistryRun run(
      "a=HKCU\\Software\\Vendor\\App*?Name*?reg_sz*?<AppName> "
      "here*?YES*?YES\r\n"
      "b=HKCU\\Software\\Vendor\\App*?Path*?REG_EXPAND_SZ*?%ProgramFiles%\\x*?"
      "YES*?YES\r\n"
      "c=HKCU\\Software\\Vendor\\App*?Count*?REG_DWORD*?-1*?YES*?YES\r\n"
      "d=HKCU\\Software\\Vendor\\App*?Blob*?REG_BINARY*?0A,0B,0C*?YES*?YES\r\n"
      "e=HKCU\\Software\\Vendor\\App*?Empty*?REG_BINARY*?*?YES*?YES\r\n"
      "f=HKCU\\Software\\Vendor\\App*?*?REG_SZ*?default*?YES*?YES\r\n");
  ASSERT_TRUE(run.InstallSilently());
  const std::string key = "Software\\Vendor\\App";
  const auto name = run.Value(RegRoot::CurrentUser, key, "Name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, RegType::String);
  // Variables such as <AppName> are replaced in the data before it is stored.
  EXPECT_EQ(name->text, "Test App here");
  const auto path = run.Value(RegRoot::CurrentUser, key, "Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->type, RegType::ExpandString);
  EXPECT_EQ(path->text, "%ProgramFiles%\\x");  // stored unexpanded
  const auto count = run.Value(RegRoot::CurrentUser, key, "Count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->type, RegType::Dword);
  // "-1" goes through the dword parser and wraps to FFFFFFFF.
  EXPECT_EQ(count->dword, 0xFFFFFFFFu);
  const auto blob = run.Value(RegRoot::CurrentUser, key, "Blob");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->type, RegType::Binary);
  EXPECT_EQ(blob->bytes, (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
  const auto empty = run.Value(RegRoot::CurrentUser, key, "Empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type, RegType::Binary);
  EXPECT_THAT(empty->bytes, ElementsAre());
  const auto byDefault = run.Value(RegRoot::CurrentUser, key, "");
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->text, "default");

  // Missing parents shortest first, then the key; one line per value, the
  // default value's line ending in the separator.
  EXPECT_THAT(run.Lines("RegistryKeys"),
              ElementsAre("0=HKEY_CURRENT_USER\\Software\\Vendor", "1=HKEY_CURRENT_USER\\Software\\Vendor\\App"));
  // One line per value in record order, each holding the shown root, the key and the name joined
  // by "*?".
  EXPECT_THAT(run.Lines("RegistryValues"), ElementsAre("0=HKEY_CURRENT_USER\\Software\\Vendor\\App*?Name",
                                                       "1=HKEY_CURRENT_USER\\Software\\Vendor\\App*?Path",
                                                       "2=HKEY_CURRENT_USER\\Software\\Vendor\\App*?Count",
                                                       "3=HKEY_CURRENT_USER\\Software\\Vendor\\App*?Blob",
                                                       "4=HKEY_CURRENT_USER\\Software\\Vendor\\App*?Empty",
                                                       "5=HKEY_CURRENT_USER\\Software\\Vendor\\App*?"));
  EXPECT_FALSE(run.form.state.errorsOccurred);
  EXPECT_THAT(run.LogLines(), ElementsAre());
}

// What one record leaves behind in a fresh registry.
struct RecordCase {
  const char *name;
  std::string record;
  std::string setupKeys;
  // The lines expected in RegistryKeys and in RegistryValues, in order.
  std::vector<std::string> keyLines, valueLines;
  // error means errorsOccurred is expected, together with exactly logLine in the log.
  bool error;
  std::string logLine;
};

// Records with five or seven fields are skipped without an error. Bad data still creates and
// records the key but writes no value, and the log line names the root as shown, so an unknown
// root keeps its upper-cased text.
TEST(RegistryRecords, RootsFlagsAndMalformedRecords) {
  const std::string vendorApp = "HKEY_CURRENT_USER\\Software\\Vendor\\App";
  const RecordCase cases[] = {
      {"trailing backslash, lower-case root",
       "hkcu\\Software\\Vendor\\App\\*?V*?REG_SZ*?x*?yes*?yes",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {"0=" + vendorApp + "*?V"},
       false,
       ""},
      {"remove flag off", "HKCU\\Software\\Vendor\\App*?V*?REG_SZ*?x*?YES*?NO", "Uninstall=1\r\n", {}, {}, false, ""},
      {"no uninstall data",
       "HKCU\\Software\\Vendor\\App*?V*?REG_SZ*?x*?YES*?YES",
       "Uninstall=0\r\n",
       {},
       {},
       false,
       ""},
      {"five fields", "HKCU\\Software\\Vendor\\App*?V*?REG_SZ*?x*?YES*?", "Uninstall=1\r\n", {}, {}, false, ""},
      {"seven fields",
       "HKCU\\Software\\Vendor\\App*?V*?REG_SZ*?x*?YES*?YES*?YES",
       "Uninstall=1\r\n",
       {},
       {},
       false,
       ""},
      {"unknown root writes to the current user and records it so",
       "HKCC\\Software\\Vendor\\App*?V*?REG_SZ*?x*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {"0=" + vendorApp + "*?V"},
       false,
       ""},
      {"no backslash: the whole field is the key",
       "DemoKey*?V*?REG_SZ*?x*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\DemoKey"},
       {"0=HKEY_CURRENT_USER\\DemoKey*?V"},
       false,
       ""},
      {"dword out of range",
       "HKCU\\Software\\Vendor\\App*?V*?REG_DWORD*?4294967295*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {},
       true,
       "Error registry value: " + vendorApp + ": V"},
      {"empty dword",
       "HKCU\\Software\\Vendor\\App*?V*?REG_DWORD*?*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {},
       true,
       "Error registry value: " + vendorApp + ": V"},
      {"hex that is not hex",
       "HKCU\\Software\\Vendor\\App*?V*?REG_BINARY*?GG*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {},
       true,
       "Error registry value: " + vendorApp + ": V"},
      {"unknown type is an error, not a recorded value",
       "HKCU\\Software\\Vendor\\App*?V*?REG_MULTI_SZ*?x*?YES*?YES",
       "Uninstall=1\r\n",
       {"0=HKEY_CURRENT_USER\\Software\\Vendor", "1=" + vendorApp},
       {},
       true,
       "Error registry value: " + vendorApp + ": V"},
      {"unknown root shown as written",
       "hkcc\\Software\\Vendor\\App*?V*?REG_DWORD*?z*?YES*?NO",
       "Uninstall=1\r\n",
       {},
       {},
       true,
       "Error registry value: HKCC\\Software\\Vendor\\App: V"},
  };
  for (const RecordCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's record is the only one, under key 0.
    RegistryRun run("0=" + c.record + "\r\n", c.setupKeys);
    ASSERT_TRUE(run.InstallSilently());
    EXPECT_THAT(run.Lines("RegistryKeys"), ::testing::ElementsAreArray(c.keyLines));
    EXPECT_THAT(run.Lines("RegistryValues"), ::testing::ElementsAreArray(c.valueLines));
    EXPECT_EQ(run.form.state.errorsOccurred, c.error);
    if (c.error) {
      EXPECT_THAT(run.LogLines(), ElementsAre(c.logLine));
      // The failed value must not exist under the current user, where every one of these keys
      // lands.
      EXPECT_FALSE(run.Value(RegRoot::CurrentUser, "Software\\Vendor\\App", "V").has_value()) << "half-written value";
    } else {
      EXPECT_THAT(run.LogLines(), ElementsAre());
    }
  }
}

TEST(RegistryRecords, ExistingValueIsReplacedOnlyWithOverwrite) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "keep");
    // The overwrite flag matches regardless of case: "Yes" and "No" here, "YES" elsewhere.
    RegistryRun run(std::string("0=HKLM\\SOFTWARE\\Vendor*?Mode*?REG_SZ*?new*?") + (overwrite ? "Yes" : "No") +
                    "*?YES\r\n");
    // Putting the value first also creates the key, so the run finds both existing.
    run.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Vendor", "Mode", "old");
    ASSERT_TRUE(run.InstallSilently());
    EXPECT_EQ(run.Value(RegRoot::LocalMachine, "SOFTWARE\\Vendor", "Mode")->text, overwrite ? "new" : "old");
    // The key existed: never a key line. The value line only when written.
    EXPECT_THAT(run.Lines("RegistryKeys"), ElementsAre());
    // A value kept unchanged is not recorded, so the uninstaller will not remove a value it did
    // not write.
    EXPECT_EQ(run.Lines("RegistryValues").size(), overwrite ? 1u : 0u);
  }
}

TEST(RegistryRecords, SixtyFourBitSetupWritesTheSixtyFourBitView) {
  for (const bool x64 : {false, true}) {
    SCOPED_TRACE(x64 ? "x64" : "32-bit");
    RegistryRun run("0=HKLM\\SOFTWARE\\Vendor*?V*?REG_DWORD*?5*?YES*?YES\r\n",
                    std::string("Uninstall=1\r\nx64=") + (x64 ? "1" : "0") + "\r\n");
    ASSERT_TRUE(run.InstallSilently());
    // Exactly one view gets the value: the 64-bit view for an x64 setup, the 32-bit view
    // otherwise.
    EXPECT_EQ(run.Value(RegRoot::LocalMachine, "SOFTWARE\\Vendor", "V", true).has_value(), x64);
    EXPECT_EQ(run.Value(RegRoot::LocalMachine, "SOFTWARE\\Vendor", "V", false).has_value(), !x64);
    // The uninstall line is the same either way; the uninstaller reads the view
    // from [General] x64.
    EXPECT_THAT(run.Lines("RegistryValues"), ElementsAre("0=HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor*?V"));
  }
}

// A cancel confirmed while the registry is written (the window handles its
// messages after each value) ends the stage before the next record, as it
// ends the file stage.
TEST(RegistryRecords, ConfirmedCancelStopsBeforeTheNextRecord) {
  RegistryRun run(
      "0=HKCU\\Software\\Vendor*?V0*?REG_SZ*?a*?YES*?YES\r\n"
      "1=HKCU\\Software\\Vendor*?V1*?REG_SZ*?b*?YES*?YES\r\n"
      "2=HKCU\\Software\\Vendor*?V2*?REG_SZ*?c*?YES*?YES\r\n");
  // Sets aborted at the first pump after V0 exists, as a confirmed Cancel would.
  run.dialogs.OnEveryPump([&] {
    // What the close query does when the user confirms Cancel.
    if (run.Value(RegRoot::CurrentUser, "Software\\Vendor", "V0")) run.form.state.aborted = true;
  });
  // A cancelled stage still yields no exit code from Install here.
  ASSERT_TRUE(run.InstallSilently());
  EXPECT_TRUE(run.Value(RegRoot::CurrentUser, "Software\\Vendor", "V0").has_value());
  EXPECT_FALSE(run.Value(RegRoot::CurrentUser, "Software\\Vendor", "V1").has_value());
  EXPECT_FALSE(run.Value(RegRoot::CurrentUser, "Software\\Vendor", "V2").has_value());
}

TEST(RegistryRecords, KeyThatCannotBeCreatedIsReportedWithItsParentsKept) {
  RegistryRun run(
      "0=HKLM\\SOFTWARE\\Vendor\\App*?V*?REG_SZ*?x*?YES*?YES\r\n"
      "1=HKCU\\Software\\Next*?V*?REG_SZ*?y*?YES*?YES\r\n");
  ASSERT_TRUE(run.StartWizard());
  // Only local-machine writes fail, so the current-user record after it succeeds.
  run.registry.machineWritesDenied = true;
  // The one expected error box is answered with OK.
  run.dialogs.Answer(MsgResult::Ok);
  ASSERT_EQ(run.Install(), std::nullopt);
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App";
  ASSERT_EQ(run.dialogs.boxes.size(), 1u);
  EXPECT_EQ(run.dialogs.boxes[0].request.text,
            "Error creating registry key:");  // fallback without the subject
  EXPECT_EQ(run.dialogs.boxes[0].request.caption, "Setup");
  EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
  EXPECT_THAT(run.LogLines(), ElementsAre("Error registry key: " + key));
  // SOFTWARE exists and is never recorded; the missing Vendor was recorded
  // before the creation failed. The next record still runs.
  EXPECT_THAT(run.Lines("RegistryKeys"),
              ElementsAre("0=HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor", "1=HKEY_CURRENT_USER\\Software\\Next"));
  EXPECT_THAT(run.Lines("RegistryValues"), ElementsAre("0=HKEY_CURRENT_USER\\Software\\Next*?V"));
  // A failed key sets the error flag, even though the run completes.
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

TEST(RegistryRecords, ValueThatCannotBeWrittenShowsMessage18WithTheSubject) {
  RegistryRun run("0=HKCU\\Software\\Locked*?Name*?REG_SZ*?x*?YES*?YES\r\n");
  // Message 18 is added with "%s" and "<#>" breaks, so the box shows the root, key and name on its
  // own line, followed by the reason.
  run.SetConfigFile("Englishkw.lng", ReplaceAll(RunLanguageFile(), "[Messages]\r\n",
                                                "[Messages]\r\n18=Error creating registry value:<#>%s<#><#>"
                                                "Access is denied.\r\n"));
  ASSERT_TRUE(run.StartWizard());
  // The key exists before the run, so the failure comes from setting the value, not from creating
  // the key.
  run.registry.PutString(RegRoot::CurrentUser, "Software\\Locked", "Other", "");
  run.registry.FailSet(RegRoot::CurrentUser, "Software\\Locked");
  run.dialogs.Answer(MsgResult::Ok);
  ASSERT_EQ(run.Install(), std::nullopt);
  ASSERT_EQ(run.dialogs.boxes.size(), 1u);
  EXPECT_EQ(run.dialogs.boxes[0].request.text,
            "Error creating registry value:\r\nHKEY_CURRENT_USER\\Software\\Locked: "
            "Name\r\n\r\nAccess is denied.");
  // A value that was never written is not recorded.
  EXPECT_THAT(run.Lines("RegistryValues"), ElementsAre());
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

TEST(RegistryRecords, SilentRunWithABadRecordEndsWithCode5) {
  EngineRun run;
  // SilentInstall=1 in the script makes Start run the whole setup with no window. The binary data
  // has no separators, so it is rejected.
  run.Script("Uninstall=1\r\nSilentInstall=1\r\n",
             "[Registry]\r\n0=HKCU\\Software\\Vendor*?V*?REG_BINARY*?0A0B0C*?"
             "YES*?YES\r\n"
             "1=HKCU\\Software\\Vendor*?W*?REG_SZ*?ok*?YES*?YES\r\n");
  // One bad record turns the exit code into kExitInstalledWithErrors, while the later record is
  // still written.
  EXPECT_EQ(run.Start(), kExitInstalledWithErrors);
  EXPECT_FALSE(run.registry.Value(RegRoot::CurrentUser, "Software\\Vendor", "V").has_value());
  EXPECT_EQ(run.registry.Value(RegRoot::CurrentUser, "Software\\Vendor", "W")->text, "ok");
  EXPECT_TRUE(run.dialogs.boxes.empty());
}

}  // namespace
}  // namespace kw::test
