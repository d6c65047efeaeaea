// The lines of the uninstall data as the setup writes them and the
// uninstaller reads them back: every field survives the trip, and lines the
// uninstaller cannot use name nothing.
#include <gtest/gtest.h>

#include "script/uninstall_format.h"

namespace kw::test {
namespace {

using namespace uninstall_data;

// Each record is formatted, parsed back and compared field by field; the exact text is pinned only
// where a line's layout is asserted.
TEST(UninstallFormat, WrittenLinesReadBackWhole) {
  using Change = EnvironmentLine::Change;
  const RegistryKeyLine key{RegRoot::ClassesRoot, ".tnote"};
  // A key line is the long root name, a backslash, then the subkey as given.
  EXPECT_EQ(FormatLine(key), "HKEY_CLASSES_ROOT\\.tnote");
  // The second key has a space and several parts, so the parser must keep everything after the
  // root's backslash.
  for (const RegistryKeyLine& k : {key, RegistryKeyLine{RegRoot::Users, "S-1\\Software\\A b"}}) {
    const auto read = ParseRegistryKeyLine(FormatLine(k));
    ASSERT_TRUE(read) << FormatLine(k);
    EXPECT_EQ(read->root, k.root);
    EXPECT_EQ(read->key, k.key);
  }

  for (const RegistryValueLine& v : {RegistryValueLine{"HKEY_CURRENT_USER\\Software\\A", "Path"},
                                     RegistryValueLine{"HKEY_LOCAL_MACHINE\\Software\\A", ""}}) {
    const auto read = ParseRegistryValueLine(FormatLine(v));
    ASSERT_TRUE(read) << FormatLine(v);
    EXPECT_EQ(read->key, v.key);
    EXPECT_EQ(read->name, v.name);
  }

  const IniValueLine ini{"C:\\Windows\\app.ini", "Test", "A"};
  // The three INI fields are joined with "*?" in file, section, key order.
  EXPECT_EQ(FormatLine(ini), "C:\\Windows\\app.ini*?Test*?A");
  const auto iniRead = ParseIniValueLine(FormatLine(ini));
  ASSERT_TRUE(iniRead);
  EXPECT_EQ(iniRead->file + "|" + iniRead->section + "|" + iniRead->key, "C:\\Windows\\app.ini|Test|A");

  // The first letter gives the change (U added part, W old value, D created), then the name; text
  // follows "*?", except for a created variable, whose line has no separator. An empty old value
  // keeps its "*?" and reads back as empty.
  const std::pair<EnvironmentLine, const char*> changes[] = {
      {{Change::AddedPart, "PATH", "C:\\Tools"}, "UPATH*?C:\\Tools"},
      {{Change::OldValue, "JAVA_HOME", "%SystemDrive%\\jre"}, "WJAVA_HOME*?%SystemDrive%\\jre"},
      {{Change::OldValue, "EMPTY", ""}, "WEMPTY*?"},
      {{Change::Created, "APP_HOME", ""}, "DAPP_HOME"},
  };
  for (const auto& [change, text] : changes) {
    EXPECT_EQ(FormatLine(change), text);
    const auto read = ParseEnvironmentLine(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->change, change.change) << text;
    EXPECT_EQ(read->name, change.name) << text;
    EXPECT_EQ(read->text, change.text) << text;
  }

  // Parameters with quotes and spaces, and a record whose last three fields are empty, must both
  // survive the trip.
  const CommandLine commands[] = {
      {"C:\\App\\cleanup.exe", "/quiet /log=\"x y\"", "HIDE", "YES"},
      {"C:\\App\\readme.txt", "", "", ""},
  };
  for (const CommandLine& c : commands) {
    const auto read = ParseCommandLine(FormatLine(c));
    ASSERT_TRUE(read) << FormatLine(c);
    EXPECT_EQ(read->program, c.program);
    EXPECT_EQ(read->parameters, c.parameters);
    EXPECT_EQ(read->show, c.show);
    EXPECT_EQ(read->wait, c.wait);
  }
}

// Lines edited by hand, or damaged: the uninstaller reads what it can and
// passes over the rest.
TEST(UninstallFormat, LinesReadAsTheyStand) {
  // The short root name is accepted and trailing backslashes are trimmed from the subkey.
  const auto key = ParseRegistryKeyLine("HKLM\\Software\\Maker\\\\");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->root, RegRoot::LocalMachine);
  EXPECT_EQ(key->key, "Software\\Maker");
  // An unknown root still yields a line, read as CurrentUser.
  const auto unknownRoot = ParseRegistryKeyLine("HKCC\\Software\\Odd");
  ASSERT_TRUE(unknownRoot);
  EXPECT_EQ(unknownRoot->root, RegRoot::CurrentUser);
  // A root with no subkey, or only backslashes after it, names nothing.
  for (const char* nothing : {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\\\\\", ""})
    EXPECT_FALSE(ParseRegistryKeyLine(nothing)) << nothing;

  // The change letter is read in either case.
  const auto lower = ParseEnvironmentLine("uPATH*?C:\\Tools");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->change, EnvironmentLine::Change::AddedPart);
  // An unknown letter, a missing separator, an empty name or an empty line each fail.
  for (const char* nothing : {"XPATH*?C:\\Tools", "U", "U*?C:\\Tools", ""})
    EXPECT_FALSE(ParseEnvironmentLine(nothing)) << nothing;

  // An INI line needs exactly three fields: two or four fail.
  EXPECT_FALSE(ParseIniValueLine("C:\\app.ini*?Test"));
  EXPECT_FALSE(ParseIniValueLine("C:\\app.ini*?Test*?A*?B"));
  // A command with no program fails.
  EXPECT_FALSE(ParseCommandLine("*?/quiet"));
  EXPECT_FALSE(ParseRegistryValueLine(""));
}

}  // namespace
}  // namespace kw::test
