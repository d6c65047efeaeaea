// The INI rules of the profile service, held to the shared case table that
// tests/win32/iniprobe.cpp runs against the system's profile functions.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "ini_case_file.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_profile.h"
#include "base/profile_text.h"
#include "platform/ini_document.h"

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

std::string Answer(const IniDocument& document, const Query& q) {
  switch (q.kind) {
    case Query::Kind::Read:
      return document.ReadString(q.args[0], q.args[1], q.args[2]);
    case Query::Kind::Keys:
      return inicases::JoinNames(document.ReadKeys(q.args[0]), q.expected);
    case Query::Kind::Sections:
      break;
    case Query::Kind::Write:
      return document.WriteString(q.args[0], q.args[1], q.args[2]) ? "" : "failed";
  }
  return "";
}

std::vector<Case> CaseTable() {
  std::ifstream in(std::string(KW_SOURCE_DIR) + "/tests/native/ini_cases.txt", std::ios::binary);
  EXPECT_TRUE(in) << "case table missing";
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::vector<Case> cases = inicases::ParseCases(text.str(), error);
  EXPECT_EQ(error, "");
  return cases;
}

// Every case of the table gives the table's answers through the fake.
TEST(IniRules, FakeProfileGivesTheAnswersOfTheCaseTable) {
  const std::vector<Case> cases = CaseTable();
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

// A document read once into memory answers every read and key listing of
// the table as the profile service does, its writes included; its file ends
// up with the bytes the profile service would have written, at once or on
// Save.
TEST(IniRules, LoadedDocumentGivesTheAnswersOfTheCaseTable) {
  const std::vector<Case> cases = CaseTable();
  ASSERT_GE(cases.size(), 7u);
  for (const IniDocument::Writes writes : {IniDocument::Writes::ToFileAtOnce, IniDocument::Writes::OnSave}) {
    const bool atOnce = writes == IniDocument::Writes::ToFileAtOnce;
    size_t queries = 0;
    for (const Case& testCase : cases) {
      fake::FakeFileSystem files;
      fake::FakeProfile profile(files);
      ASSERT_TRUE(files.MakeFolders("C:\\ini"));
      const std::string file = "C:\\ini\\case.ini";
      const std::string reference = "C:\\ini\\reference.ini";
      if (testCase.hasFile) {
        ASSERT_TRUE(files.PutFile(file, testCase.content));
        ASSERT_TRUE(files.PutFile(reference, testCase.content));
      }
      const IniDocument document = IniDocument::Load(files, profile, file, writes);
      bool wrote = false;
      for (const Query& q : testCase.queries) {
        if (q.kind == Query::Kind::Sections) continue;
        ++queries;
        if (q.kind == Query::Kind::Write) wrote |= Answer(profile, q, reference).empty();
        EXPECT_EQ(Answer(document, q), q.expected)
            << testCase.name << (atOnce ? " (at once): " : " (on save): ") << q.source;
      }
      if (!atOnce) {
        EXPECT_EQ(files.ReadText(file), testCase.hasFile ? std::optional(testCase.content) : std::nullopt)
            << testCase.name << ": written before Save";
        if (!wrote) continue;  // Save would only write the text anew, with CR LF
        ASSERT_TRUE(document.Save());
      }
      EXPECT_EQ(files.ReadText(file), files.ReadText(reference)) << testCase.name;
    }
    EXPECT_GE(queries, 60u);
  }
}

// A text read many times answers from an index of its keys; it must answer
// each read as a text read for the first time does (first section of a
// name, first key of a name, letter case, keys before the first header, a
// key without "="), also right after every kind of change.
TEST(IniRules, ManyReadsAnswerAsTheFirstRead) {
  const std::string text =
      "top=before any header\r\n[Files]\r\n0=a\r\n1=b\r\nKey=first\r\nkey=second\r\nbare\r\n"
      "[]\r\nempty=named\r\n[files]\r\n0=duplicate section\r\n2=only here\r\n[Other]\r\n 0 = spaced \r\n";
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"", "top"},       {"Files", "0"},      {"FILES", "1"},    {"files", "KEY"}, {"Files", "bare"},
      {"Files", "2"},    {"", "empty"},       {"Other", "0"},    {" Other ", " 0 "}, {"Missing", "0"},
      {"Files", "none"}, {"Other", "spaced"}};
  const std::vector<std::function<void(ProfileText&)>> changes = {
      [](ProfileText&) {},
      [](ProfileText& t) { t.WriteString("Files", "key", "rewritten"); },
      [](ProfileText& t) { t.WriteString("Files", "3", "added"); },
      [](ProfileText& t) { t.RemoveKey("FILES", "0"); },
      [](ProfileText& t) { t.ReplaceKeys("Other", {{"0", "replaced"}, {"4", "new"}}); },
      [](ProfileText& t) { t.RemoveSection("Files"); },
      [](ProfileText& t) { t.WriteString("Added", "0", "section"); },
  };
  ProfileText often(text);
  ProfileText reference(text);
  for (size_t c = 0; c < changes.size(); ++c) {
    changes[c](often);
    changes[c](reference);
    for (int round = 0; round < 3; ++round) {
      for (const auto& [section, key] : reads) {
        // A copy of the reference answers its first read, without an index.
        const ProfileText first(reference.Text());
        EXPECT_EQ(often.Value(section, key), first.Value(section, key)) << "change " << c << ": [" << section << "] " << key;
        EXPECT_EQ(often.LineNumber(section, key), first.LineNumber(section, key)) << "change " << c << ": " << key;
      }
    }
  }
}

// A value with a line break breaks its line in the file; the loaded document
// then answers as the file does, at once and after a save.
TEST(IniRules, LoadedDocumentAnswersAsTheFileAfterALineBreakInAValue) {
  for (const IniDocument::Writes writes : {IniDocument::Writes::ToFileAtOnce, IniDocument::Writes::OnSave}) {
    fake::FakeFileSystem files;
    fake::FakeProfile profile(files);
    ASSERT_TRUE(files.PutFile("C:\\a.ini", "[Messages]\r\n0=x\r\n"));
    const IniDocument document = IniDocument::Load(files, profile, "C:\\a.ini", writes);
    ASSERT_TRUE(document.WriteString("Messages", "1", "first\r\nsecond=2"));
    ASSERT_TRUE(document.Save());
    for (const auto& [key, value] : {std::pair{"1", "first"}, {"second", "2"}, {"0", "x"}}) {
      EXPECT_EQ(document.ReadString("Messages", key, "?"), value);
      EXPECT_EQ(profile.ReadString("C:\\a.ini", "Messages", key, "?"), value);
    }
  }
}

// A write changes only its own line; comments and other lines stay as written.
TEST(IniRules, WriteReplacesOneLineAndKeepsTheRest) {
  fake::FakeFileSystem files;
  fake::FakeProfile profile(files);
  ASSERT_TRUE(files.PutFile("C:\\a.ini",
                            "; builder's note\r\n[Others]\r\n0=x*?y\r\n\r\n1 = "
                            "z\r\n[Next]\r\nk=v\r\n"));
  ASSERT_TRUE(profile.WriteString("C:\\a.ini", "others", "1", ""));
  ASSERT_TRUE(profile.WriteString("C:\\a.ini", "Others", "7", "new"));
  EXPECT_EQ(files.ReadText("C:\\a.ini").value_or("?"),
            "; builder's "
            "note\r\n[Others]\r\n0=x*?y\r\n\r\n1=\r\n7=new\r\n[Next]\r\nk=v\r\n");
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
