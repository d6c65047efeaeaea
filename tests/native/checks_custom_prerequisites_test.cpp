// [Prerequisites] records: the ten conditions, the platform filter, the
// installer loop and the link, registry paths; and LaunchTarget as the
// finish page uses it.
#include <gtest/gtest.h>

#include "checks/custom_prerequisites.h"
#include "engine/launch_target.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

std::string CustomLanguageFile() {
  // The run's file has a [Messages] section already: these join it.
  return ReplaceAll(RunLanguageFile(), "[Messages]\r\n",
                    "[Messages]\r\n"
                    "27=This installation requires \"%s\" to be installed.\r\n"
                    "28=Please restart this setup program after installing "
                    "prerequisite.\r\n");
}

struct CustomSetup : FakeSetup {
  explicit CustomSetup(const std::string& records, const std::string& keys = "") {
    SetConfigFile("Englishkw.lng", CustomLanguageFile());
    script = DefaultScript() + keys + "[Prerequisites]\r\n" + records;
  }
};

// Arranges a machine: a file, a folder and registry values.
void Arrange(FakeSetup& s) {
  s.files.PutFile("C:\\Tools\\tool.dll", Bytes("x"));
  s.files.MakeFolder("C:\\Tools\\Data");
  s.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Tool", "Edition", "Tool Pro 2");
  s.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Tool", "", "default text");
  s.registry.PutDword(RegRoot::LocalMachine, "SOFTWARE\\Tool", "Level", 3);
  s.registry.PutString(RegRoot::CurrentUser, "Software\\Tool", "Edition", "user");
}

// Each condition names the state in which the component is missing, so the
// question comes exactly then; names are accepted in any letter case.
TEST(CustomPrerequisites, ConditionsAskWhenTheComponentIsMissing) {
  struct Case {
    const char* condition;
    const char* path;
    const char* content;
    bool asks;
  } cases[] = {
      {"FILE EXISTS", "C:\\Tools\\tool.dll", "", true},
      {"file exists", "C:\\Tools\\other.dll", "", false},
      {"FILE DOESN'T EXIST", "C:\\Tools\\other.dll", "", true},
      {"FILE DOESN'T EXIST", "C:\\Tools\\Data", "", true},  // a folder is no file
      {"FOLDER EXISTS", "C:\\Tools\\Data", "", true},
      {"Folder Doesn't Exist", "C:\\Tools\\Data", "", false},
      {"FOLDER DOESN'T EXIST", "C:\\Tools\\Gone", "", true},
      {"REGISTRY KEY EXISTS", "HKLM\\SOFTWARE\\Tool", "", true},
      {"REGISTRY KEY EXISTS", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone", "", false},
      {"REGISTRY KEY DOESN'T EXIST", "HKLM\\SOFTWARE\\Gone", "", true},
      {"REGISTRY KEY EXISTS", "NOROOT\\Software\\Tool", "", true},  // another root is HKCU
      {"REGISTRY VALUE EXISTS", "HKLM\\SOFTWARE\\Tool\\Edition", "", true},
      {"REGISTRY VALUE EXISTS", "HKLM\\SOFTWARE\\Tool\\", "", true},  // the default value
      {"REGISTRY VALUE EXISTS", "HKLM\\SOFTWARE\\Tool\\Missing", "", false},
      {"REGISTRY VALUE DOESN'T EXIST", "HKLM\\SOFTWARE\\Gone\\Edition", "", true},
      {"REGISTRY VALUE DOESN'T EXIST", "HKLM\\SOFTWARE\\Tool\\Edition", "", false},
      {"REGISTRY VALUE CONTENTS", "HKLM\\SOFTWARE\\Tool\\Edition", "Pro", true},
      {"REGISTRY VALUE CONTENTS", "HKLM\\SOFTWARE\\Tool\\Edition", "pro", false},  // case counts
      {"REGISTRY VALUE CONTENTS", "HKLM\\SOFTWARE\\Tool\\Edition", "", false},
      {"REGISTRY VALUE CONTENTS", "HKLM\\SOFTWARE\\Tool\\Level", "3", false},  // not text
      {"REGISTRY VALUE DOESN'T CONTENT", "HKLM\\SOFTWARE\\Tool\\Edition", "Lite", true},
      {"REGISTRY VALUE DOESN'T CONTENT", "HKLM\\SOFTWARE\\Tool\\Edition", "", true},
      {"REGISTRY VALUE DOESN'T CONTENT", "HKLM\\SOFTWARE\\Tool\\Edition", "Pro", false},
      {"REGISTRY VALUE DOESN'T CONTENT", "HKLM\\SOFTWARE\\Gone\\Edition", "", false},
      {"NEVER HEARD OF", "C:\\Tools\\tool.dll", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + " " + c.path + " [" + c.content + "]");
    // The last field is left off when empty: it is supplied empty.
    const std::string record = std::string("0=Tool*?https://example.com/tool*?*?") + c.condition + "*?" + c.path +
                               (*c.content ? std::string("*?") + c.content : "") + "\r\n";
    CustomSetup setup(record);
    Arrange(setup);
    if (c.asks) setup.dialogs.Answer(MsgResult::No);
    EXPECT_EQ(setup.Start(), c.asks ? std::optional<int>(kExitCancelled) : std::nullopt);
    if (c.asks) {
      ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
      const MessageRequest& box = setup.dialogs.boxes[0].request;
      EXPECT_EQ(box.text, "This installation requires \"Tool\" to be installed.");
      EXPECT_EQ(box.caption, "Setup - Test App 1.0");
      EXPECT_EQ(box.buttons, MsgButtons::YesNo);
      EXPECT_EQ(box.icon, MsgIcon::Warning);
      EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
    }
  }
}

// X64 records apply only on 64-bit Windows, X86 ones only on 32-bit Windows;
// records with too few fields are passed over.
TEST(CustomPrerequisites, PlatformFilterAndShortRecords) {
  struct Case {
    const char* platform;
    bool wow64;
    bool asks;
  } cases[] = {
      {"x64", false, false}, {"X64", true, true}, {"x86", true, false}, {"X86", false, true}, {"any", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + (c.wow64 ? " on 64-bit" : " on 32-bit"));
    CustomSetup setup(std::string("0=Tool*?C:\\x.exe*?") + c.platform + "*?FILE DOESN'T EXIST*?C:\\none\r\n");
    setup.system.isWow64 = c.wow64;
    if (c.asks) setup.dialogs.Answer(MsgResult::No);
    EXPECT_EQ(setup.Start(), c.asks ? std::optional<int>(kExitCancelled) : std::nullopt);
  }
  CustomSetup shortRecord("0=Tool*?C:\\x.exe*?*?FILE DOESN'T EXIST\r\n");
  EXPECT_EQ(shortRecord.Start(), std::nullopt);
}

// Yes runs the installer with the parameters after " /" and waits; the test
// comes again until the component is there. A link that is no file is opened
// whole and the setup ends asking for a restart.
TEST(CustomPrerequisites, InstallerRunsUntilTheComponentIsThere) {
  CustomSetup setup(
      "0=<AppName> Runtime*?C:\\Setup\\rt.exe /q /log <AppName>.txt*?*?FILE "
      "DOESN'T EXIST*?C:\\Tools\\rt.dll\r\n"
      "1=Second*?C:\\Setup\\rt.exe*?*?folder exists*?C:\\Nowhere\r\n");
  setup.files.PutFile("C:\\Setup\\rt.exe", Bytes("MZ"));
  int runs = 0;
  setup.system.programs["C:\\Setup\\rt.exe"].onRun = [&] {
    if (++runs == 2) setup.files.PutFile("C:\\Tools\\rt.dll", Bytes("x"));
  };
  setup.system.arguments = {"/S"};  // asked all the same
  setup.dialogs.Answer(MsgResult::Yes);
  setup.dialogs.Answer(MsgResult::Yes);
  EXPECT_EQ(setup.Start(), kExitSuccess);
  ASSERT_EQ(setup.system.started.size(), 2u);
  EXPECT_EQ(setup.system.started[0].commandLine, "\"C:\\Setup\\rt.exe\" /q /log Test App.txt");
  EXPECT_EQ(setup.dialogs.boxes[1].request.text, "This installation requires \"Test App Runtime\" to be installed.");

  CustomSetup link(
      "0=Runtime*?https://example.com/rt?x=1 /y*?*?REGISTRY KEY "
      "DOESN'T EXIST*?HKCU\\Software\\RT\r\n");
  link.dialogs.Answer(MsgResult::Yes);
  link.dialogs.Answer(MsgResult::Ok);
  EXPECT_EQ(link.Start(), kExitRequirementNotMet);
  EXPECT_EQ(link.dialogs.boxes[1].request.text, "Please restart this setup program after installing prerequisite.");
  ASSERT_EQ(link.shell.opened.size(), 1u);
  EXPECT_EQ(link.shell.opened[0].file, "https://example.com/rt?x=1");
  EXPECT_TRUE(link.system.started.empty());
}

// A 64-bit setup tests files with redirection off (the 64-bit system folder)
// and reads the 64-bit registry view only for X64 records.
TEST(CustomPrerequisites, SixtyFourBitViews) {
  CustomSetup setup(
      "0=A*?C:\\a.exe*?X64*?REGISTRY KEY EXISTS*?HKLM\\SOFTWARE\\Only64\r\n"
      "1=B*?C:\\b.exe*?*?REGISTRY KEY EXISTS*?HKLM\\SOFTWARE\\Only64\r\n"
      "2=C*?C:\\c.exe*?*?FILE EXISTS*?C:\\Windows\\system32\\x.dll\r\n",
      "x64=1\r\n");
  setup.system.isWow64 = true;
  setup.registry.Create(RegRoot::LocalMachine, "SOFTWARE\\Only64", true);
  setup.dialogs.Answer(MsgResult::No);
  EXPECT_EQ(setup.Start(), kExitCancelled);
  ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
  EXPECT_EQ(setup.dialogs.boxes[0].request.text, "This installation requires \"A\" to be installed.");
  EXPECT_GE(setup.system.disableRedirectionCalls, 1);
  EXPECT_FALSE(setup.system.redirectionOff);
}

// Every registry condition of an X64 record in a 64-bit setup looks at the
// 64-bit view, and a 32-bit setup at the 32-bit view: a key and value in the
// 64-bit view only, and a value whose text differs between the views.
TEST(CustomPrerequisites, SixtyFourBitViewForEveryRegistryCondition) {
  const struct {
    const char* condition;
    const char* path;
    bool asksWhenSeen;  // the question comes when the 64-bit view is read
  } cases[] = {
      {"REGISTRY KEY EXISTS", "HKLM\\SOFTWARE\\Only64", true},
      {"REGISTRY KEY DOESN'T EXIST", "HKLM\\SOFTWARE\\Only64", false},
      {"REGISTRY VALUE EXISTS", "HKLM\\SOFTWARE\\Only64\\Edition", true},
      {"REGISTRY VALUE DOESN'T EXIST", "HKLM\\SOFTWARE\\Only64\\Edition", false},
      {"REGISTRY VALUE CONTENTS", "HKLM\\SOFTWARE\\Tool\\Edition*?Pro64", true},
      {"REGISTRY VALUE DOESN'T CONTENT", "HKLM\\SOFTWARE\\Tool\\Edition*?Pro64", false},
  };
  for (const auto& c : cases) {
    for (const bool x64 : {false, true}) {
      SCOPED_TRACE(std::string(c.condition) + (x64 ? ", 64-bit setup" : ", 32-bit setup"));
      CustomSetup setup(std::string("0=A*?C:\\a.exe*?X64*?") + c.condition + "*?" + c.path + "\r\n",
                        std::string("x64=") + (x64 ? "1" : "0") + "\r\n");
      setup.system.isWow64 = true;
      setup.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Only64", "Edition", "x", true);
      setup.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Tool", "Edition", "Tool Pro64", true);
      setup.registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Tool", "Edition", "Tool Basic", false);
      const bool asks = x64 == c.asksWhenSeen;
      if (asks) setup.dialogs.Answer(MsgResult::No);
      EXPECT_EQ(setup.Start(), asks ? std::optional<int>(kExitCancelled) : std::nullopt);
      EXPECT_EQ(setup.dialogs.boxes.size(), asks ? 1u : 0u);
    }
  }
}

TEST(CustomPrerequisites, SplitRegistryPath) {
  struct Case {
    const char* path;
    const char* key;
    const char* value;
  } cases[] = {
      {"HKLM\\SOFTWARE\\Tool\\Edition", "SOFTWARE\\Tool", "Edition"},
      {"HKLM\\SOFTWARE\\Tool\\", "SOFTWARE\\Tool", ""},
      {"HKCU\\Tool", "Tool", "Tool"},
      {"HKCU\\", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitRegistryValuePath(c.path).key, c.key) << c.path;
    EXPECT_EQ(SplitRegistryValuePath(c.path).name, c.value) << c.path;
  }
}

// Without waiting: an existing program opens in its own folder with its
// parameters; anything else goes to the shell whole.
TEST(LaunchTarget, OpensWithoutWaiting) {
  EngineRun run;
  run.files.PutFile("C:\\App\\app.exe", Bytes("MZ"));
  EXPECT_FALSE(LaunchTarget(run.form, "C:\\App\\app.exe /first run", false, false));
  EXPECT_FALSE(LaunchTarget(run.form, "https://example.com/a b /c", false, false));
  EXPECT_FALSE(LaunchTarget(run.form, "C:\\App\\missing.exe /x", true, false));
  ASSERT_EQ(run.shell.opened.size(), 3u);
  EXPECT_EQ(run.shell.opened[0].file, "app.exe");
  EXPECT_EQ(run.shell.opened[0].parameters, "/first run");
  EXPECT_EQ(run.shell.opened[0].folder, "C:\\App");
  EXPECT_EQ(run.shell.opened[1].file, "https://example.com/a b");
  EXPECT_EQ(run.shell.opened[1].parameters, "");
  EXPECT_EQ(run.shell.opened[2].file, "C:\\App\\missing.exe");
  EXPECT_TRUE(run.system.started.empty());
  EXPECT_TRUE(run.dialogs.boxes.empty());
}

}  // namespace
}  // namespace kw::test
