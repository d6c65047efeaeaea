// Typed reads of the setup script, existence tests, list sections and the
// record split, on INI files of the fake platform.
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/ini_document.h"
#include "script/records.h"
#include "script/setup_keys.h"

namespace kw {
namespace {

struct Script {
  explicit Script(const std::string& text) { fake.files().PutFile("C:\\s.ini", text); }
  fake::FakePlatform fake;
  IniDocument doc{fake.profile(), "C:\\s.ini"};
};

// Integers: decimal with sign, hexadecimal after "0x", "0X" or "$"; text that
// is not a signed 32-bit number gives the default.
TEST(IniTypedReads, IntegerForms) {
  struct Case {
    const char* text;
    int32_t expected;  // the default is 77
  } cases[] = {
      {"12", 12}, {"-5", -5}, {"+7", 7}, {"0x1F", 31}, {"0X10", 16}, {"$ff", 255}, {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", 77}, {"0x100000000", 77},
      {"0x", 77}, {"$", 77}, {"yes", 77}, {"1.5", 77}, {"12abc", 77}, {"", 77}, {"\"42\"", 42}, {"  9  ", 9},
      // A sign before hexadecimal applies to the 32 bits and wraps.
      {"-0x80000000", INT32_MIN}, {"-$80000000", INT32_MIN}, {"-0xFFFFFFFF", 1}, {"-$1", -1},
  };
  for (const Case& c : cases) {
    Script s(std::string("[Setup]\r\nN=") + c.text + "\r\n");
    EXPECT_EQ(s.doc.ReadInteger("Setup", "N", 77), c.expected) << "N=" << c.text;
  }
  Script missing("");
  EXPECT_EQ(missing.doc.ReadInteger("Setup", "N", 77), 77);
}

// Booleans are integers: 0 false, any other number true, anything else the default.
TEST(IniTypedReads, Booleans) {
  struct Case {
    const char* line;
    bool withDefaultFalse, withDefaultTrue;
  } cases[] = {
      {"B=1", true, true}, {"B=2", true, true}, {"B=0x1", true, true}, {"B=-1", true, true},
      {"B=0", false, false}, {"B=yes", false, true}, {"B=true", false, true}, {"B=", false, true},
      {"Other=1", false, true},
  };
  for (const Case& c : cases) {
    Script s(std::string("[Setup]\r\n") + c.line + "\r\n");
    EXPECT_EQ(s.doc.ReadBool("Setup", "B", false), c.withDefaultFalse) << c.line;
    EXPECT_EQ(s.doc.ReadBool("Setup", "b", true), c.withDefaultTrue) << c.line;
  }
}

// A [Setup] key read through the table takes the table's default when the
// script lacks it, and the script's value when present.
TEST(IniTypedReads, SetupKeysThroughTheTable) {
  Script none("");
  EXPECT_EQ(ReadSetup(none.doc, setup_key::DefaultLanguage), "English");
  EXPECT_TRUE(ReadSetup(none.doc, setup_key::Admin));
  EXPECT_FALSE(ReadSetup(none.doc, setup_key::AdminRequired));
  EXPECT_EQ(ReadSetup(none.doc, setup_key::UserMenu), 1);
  EXPECT_EQ(ReadSetup(none.doc, setup_key::IEVersion), "3.0");
  EXPECT_TRUE(ReadSetup(none.doc, setup_key::Win8));
  Script some("[setup]\r\nadmin=0\r\nUSERMENU=$2\r\nIEVersion='6.0'\r\n");
  EXPECT_FALSE(ReadSetup(some.doc, setup_key::Admin));
  EXPECT_EQ(ReadSetup(some.doc, setup_key::UserMenu), 2);
  EXPECT_EQ(ReadSetup(some.doc, setup_key::IEVersion), "6.0");
}

// Sections and keys exist when listed; nothing is cached between reads.
TEST(IniTypedReads, ExistenceAndNoCaching) {
  Script s("[Extensions]\r\n0=txt*?x\r\n[Empty]\r\n[Comments]\r\n;0=x\r\n[Setup]\r\nAppName=A\r\n");
  EXPECT_TRUE(s.doc.SectionExists("extensions"));
  EXPECT_FALSE(s.doc.SectionExists("Empty"));
  EXPECT_FALSE(s.doc.SectionExists("Comments"));
  EXPECT_FALSE(s.doc.SectionExists("Missing"));
  EXPECT_TRUE(s.doc.KeyExists("Setup", "APPNAME"));
  EXPECT_FALSE(s.doc.KeyExists("Setup", "AppVersion"));
  EXPECT_EQ(s.doc.ReadString("Setup", "AppName"), "A");
  s.fake.files().PutFile("C:\\s.ini", "[Setup]\r\nAppName=B\r\n");
  EXPECT_EQ(s.doc.ReadString("Setup", "AppName"), "B");
}

// List sections go in file order; [Files] goes by number and skips keys
// that are missing or empty.
TEST(IniTypedReads, ListOrderAndFilesByNumber) {
  Script s("[Commands]\r\n5=five\r\n1=one\r\n3=three\r\n[Files]\r\n1=b?1\r\n0=a?0\r\n3=d?3\r\n4=\r\n");
  EXPECT_EQ(ReadListRecords(s.doc, "Commands"), (std::vector<std::string>{"five", "one", "three"}));
  EXPECT_EQ(ReadListRecords(s.doc, "Missing"), std::vector<std::string>{});
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    if (auto record = ReadFilesRecord(s.doc, i)) files.push_back(*record);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"a?0", "b?1", "d?3"}));
}

// Splitting turns separators into line breaks: middle empty fields stay,
// an empty last field is lost, an empty record has none.
TEST(Records, SplitLosesOnlyTheEmptyLastField) {
  struct Case {
    const char* record;
    const char* separator;
    std::vector<std::string> fields;
  } cases[] = {
      {"a*?b", "*?", {"a", "b"}},
      {"a*?b*?", "*?", {"a", "b"}},
      {"a*?*?b", "*?", {"a", "", "b"}},
      {"*?a", "*?", {"", "a"}},
      {"*?", "*?", {""}},
      {"", "*?", {}},
      {"a?b*c", "*?", {"a?b*c"}},
      {"x?1?OVERWRITE?", "?", {"x", "1", "OVERWRITE"}},
      {"<V>*?HKLM\\K*?V*?STRING*?", "*?", {"<V>", "HKLM\\K", "V", "STRING"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitRecord(c.record, c.separator), c.fields) << c.record;
  EXPECT_TRUE(IsYes("yes"));
  EXPECT_TRUE(IsYes("YES"));
  EXPECT_FALSE(IsYes("Y"));
  EXPECT_FALSE(IsYes(" YES"));
}

}  // namespace
}  // namespace kw
