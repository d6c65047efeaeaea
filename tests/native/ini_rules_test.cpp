// The INI rules of the profile service, held to the shared case table that
// tests/win32/iniprobe.cpp runs against the system's profile functions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ini_case_file.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_profile.h"

namespace kw {
namespace {

using inicases::Case;
using inicases::Query;

std::string Answer(fake::FakeProfile& profile, const Query& q, const std::string& file) {
  switch (q.kind) {
    case Query::Kind::Read:
      return profile.ReadString(file, q.args[0], q.args[1], q.args[2]);
    case Query::Kind::Keys:
      return inicases::JoinNames(profile.ReadKeys(file, q.args[0]), q.expected);
    case Query::Kind::Sections:
      return inicases::JoinNames(profile.ReadSections(file), q.expected);
    case Query::Kind::Write:
      return profile.WriteString(file, q.args[0], q.args[1], q.args[2]) ? "" : "failed";
  }
  return "";
}

// Every case of the table gives the table's answers through the fake.
TEST(IniRules, FakeProfileGivesTheAnswersOfTheCaseTable) {
  std::ifstream in(std::string(KW_SOURCE_DIR) + "/tests/native/ini_cases.txt", std::ios::binary);
  ASSERT_TRUE(in) << "case table missing";
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  const std::vector<Case> cases = inicases::ParseCases(text.str(), error);
  ASSERT_EQ(error, "");
  ASSERT_GE(cases.size(), 7u);

  size_t queries = 0;
  for (const Case& testCase : cases) {
    fake::FakeFileSystem files;
    fake::FakeProfile profile(files);
    ASSERT_TRUE(files.MakeFolders("C:\\ini"));
    const std::string file = "C:\\ini\\case.ini";
    if (testCase.hasFile) {
      ASSERT_TRUE(files.PutFile(file, testCase.content));
    }
    for (const Query& q : testCase.queries) {
      ++queries;
      EXPECT_EQ(Answer(profile, q, file), q.expected)
          << testCase.name << ": " << q.source << " -> " << inicases::Visible(Answer(profile, q, file));
    }
  }
  EXPECT_GE(queries, 60u);
}

// A write changes only its own line; comments and other lines stay as written.
TEST(IniRules, WriteReplacesOneLineAndKeepsTheRest) {
  fake::FakeFileSystem files;
  fake::FakeProfile profile(files);
  ASSERT_TRUE(
      files.PutFile("C:\\a.ini", "; builder's note\r\n[Others]\r\n0=x*?y\r\n\r\n1 = z\r\n[Next]\r\nk=v\r\n"));
  ASSERT_TRUE(profile.WriteString("C:\\a.ini", "others", "1", ""));
  ASSERT_TRUE(profile.WriteString("C:\\a.ini", "Others", "7", "new"));
  EXPECT_EQ(files.ReadText("C:\\a.ini").value_or("?"),
            "; builder's note\r\n[Others]\r\n0=x*?y\r\n\r\n1=\r\n7=new\r\n[Next]\r\nk=v\r\n");
}

// A file that cannot be written reports the failure.
TEST(IniRules, WriteIntoAMissingFolderFails) {
  fake::FakeFileSystem files;
  fake::FakeProfile profile(files);
  EXPECT_FALSE(profile.WriteString("C:\\no such folder\\a.ini", "S", "k", "v"));
  EXPECT_EQ(profile.ReadString("C:\\no such folder\\a.ini", "S", "k", "d"), "d");
}

}  // namespace
}  // namespace kw
