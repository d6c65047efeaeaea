// Placeholders, variables and message formatting on a form over the fake
// platform: the expansion order and what follows from it.
#include <gtest/gtest.h>

#include <set>

#include "platform/fake/fake_platform.h"
#include "script/placeholders.h"
#include "form/form.h"

namespace kw {
namespace {

constexpr const char* kScriptPath = "C:\\Work\\kwsetup.ini";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A form with a setup script and nothing else started.
struct ScriptedForm {
  explicit ScriptedForm(const std::string& script = "[Setup]\r\nAppName=Test App\r\nAppVersion=1.0\r\n") {
    fake.files().MakeFolders("C:\\Work");
    form.state.workDir = "C:\\Work";
    SetScript(script);
  }
  void SetScript(const std::string& text) {
    fake.files().PutFile(kScriptPath, text);
    form.state.setupScript = IniDocument(fake.profile(), kScriptPath);
  }
  void OpenLanguage(const std::string& text) {
    fake.files().PutFile("C:\\Work\\Englishkw.lng", text);
    form.state.languageFile = IniDocument(fake.profile(), "C:\\Work\\Englishkw.lng");
  }
  std::string Expand(const std::string& text) { return ExpandPlaceholders(form, text); }

  fake::FakePlatform fake;
  TForm1 form{fake.platform()};
};

// The table holds 61 distinct names, and letter case does not matter.
TEST(Placeholders, SixtyOneDistinctBuiltInsMatchedInAnyCase) {
  const std::vector<std::string> names = BuiltInPlaceholderNames();
  EXPECT_EQ(names.size(), 61u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 61u);
  ScriptedForm f;
  f.form.Edit1.SetText("D:\\Apps\\Demo");
  EXPECT_EQ(f.Expand("<installdir>\\bin|<INSTALLDIR>"), "D:\\Apps\\Demo\\bin|D:\\Apps\\Demo");
  EXPECT_EQ(ResolvePlaceholder(f.form, "<appname>"), "Test App");
  EXPECT_EQ(ResolvePlaceholder(f.form, "<NoSuchThing>"), std::nullopt);
}

// Every source of a folder ends in "\" here; no resolved value may.
TEST(Placeholders, NoValueEndsWithABackslash) {
  ScriptedForm f(
      "[Setup]\r\nAppName=App\\\r\nAppVersion=1\\\r\nCompanyName=C\\\r\nWebSite=W\\\r\n"
      "SupportLink=S\\\r\nGUID=G\\\r\nBuildDate=B\\\r\n");
  fake::FakeSystem& sys = f.fake.system();
  for (auto& [csidl, folder] : sys.specialFolders) folder += "\\";
  sys.windowsFolder = "C:\\Windows\\";
  sys.systemFolder = "C:\\Windows\\system32\\";
  sys.modulePath = "E:\\setup.exe";
  f.form.state.workDir = "C:\\Work\\";
  for (Control* c :
       {&f.form.Edit1, &f.form.ComboBox1, &f.form.EUser, &f.form.ECompany, &f.form.ECustomInfo}) {
    c->SetText("D:\\");
  }
  fake::FakeRegistry& reg = f.fake.registry();
  for (const char* name : {"ProgramFilesDir", "CommonFilesDir", "ProgramW6432Dir", "ProgramFilesDir (x86)"}) {
    reg.PutString(RegRoot::LocalMachine, kCurrentVersion, name, "C:\\Program Files\\");
  }
  for (const char* name : {"Local Settings", "AppData", "My Pictures", "My Music"}) {
    reg.PutString(RegRoot::CurrentUser, kShellFolders, name, "C:\\Users\\Test\\x\\");
  }
  for (const char* name :
       {"Common AppData", "Common Templates", "CommonPictures", "CommonMusic", "Common Documents"}) {
    reg.PutString(RegRoot::LocalMachine, kShellFolders, name, "C:\\Users\\Public\\x\\");
  }
  f.OpenLanguage("[Info]\r\nid=1033\\\r\nlng=en\\\r\n");

  for (const std::string& name : BuiltInPlaceholderNames()) {
    const std::optional<std::string> value = ResolvePlaceholder(f.form, name);
    ASSERT_TRUE(value.has_value()) << name;
    EXPECT_TRUE(value->empty() || value->back() != '\\') << name << " = " << *value;
  }
  EXPECT_EQ(f.Expand("<CurrentDir>|<InstallDir>|<TempDir>\\x"), "E:|D:|C:\\Users\\Test\\Temp\\x");
}

// Variables come first: a variable named like a built-in hides it, and a
// variable's value may hold later variables and built-ins.
TEST(Placeholders, VariablesComeFirstAndHideBuiltIns) {
  ScriptedForm f;
  f.form.Edit1.SetText("C:\\Dest");
  f.form.state.variablesList = {"<AppName>?Other Name", "<Data>?<Sub>\\<InstallDir>\\data", "<Sub>?sub",
                                "?ignored", "<Late>?<Data>"};
  EXPECT_EQ(f.Expand("<AppName> <appversion>"), "Other Name 1.0");
  EXPECT_EQ(f.Expand("<data>"), "sub\\C:\\Dest\\data");
  // <Data> comes before <Late> in the list, so a value naming it stays.
  EXPECT_EQ(f.Expand("<Late>"), "<Data>");
}

// Built-ins go in table order: a value holding a later placeholder is
// expanded in turn, one holding an earlier placeholder keeps it.
TEST(Placeholders, LaterPlaceholderInsideAValueExpandsEarlierOneStays) {
  ScriptedForm f(
      "[Setup]\r\nAppName=Name of <CompanyName>\r\nCompanyName=Example\r\nAppVersion=<InstallDir>\r\n");
  f.form.Edit1.SetText("<AppName>\\bin");
  EXPECT_EQ(f.Expand("<InstallDir>"), "Name of Example\\bin");
  EXPECT_EQ(f.Expand("<AppVersion>"), "<InstallDir>");
}

// One environment reference per call; a missing variable gives empty text.
TEST(Placeholders, OnlyTheFirstEnvironmentReferenceIsReplaced) {
  ScriptedForm f;
  fake::FakeSystem& sys = f.fake.system();
  sys.environment["PATH"] = "C:\\Windows;C:\\Tools";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<%PATH%>;<%TEMP%>", "C:\\Windows;C:\\Tools;<%TEMP%>"},
      {"<%TEMP%>|<%temp%>|<%PATH%>", "C:\\Users\\Test\\Temp|C:\\Users\\Test\\Temp|<%PATH%>"},
      {"x<%MISSING%>y", "xy"},
      {"%> before <%TEMP", "%> before <%TEMP"},
      {"<%TEMP%><#>next", "C:\\Users\\Test\\Temp\r\nnext"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Expand(c.text), c.expected) << c.text;
}

// Values that follow the form's controls.
TEST(Placeholders, ControlValuesFollowTheForm) {
  ScriptedForm f("[Setup]\r\nAppName=A\r\nUserMenu=1\r\n");
  struct Case {
    const char* edit1;
    const char* drive;
  } drives[] = {{"", "C:"}, {"D:\\Apps\\Demo", "D:"}, {"\\\\server\\share\\x", ""}, {"Demo", ""}};
  for (const Case& c : drives) {
    f.form.Edit1.SetText(c.edit1);
    EXPECT_EQ(f.Expand("<InstallDrive>"), c.drive) << "Edit1 = " << c.edit1;
  }
  f.form.ComboBox1.SetText("My Group");
  EXPECT_EQ(f.Expand("<ProgramGroup>"),
            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\My Group");
  f.SetScript("[Setup]\r\nUserMenu=2\r\n");
  EXPECT_EQ(f.Expand("<ProgramGroup>"),
            "C:\\Users\\Test\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\My Group");
  f.form.EUser.SetText("Ann");
  f.form.ECompany.SetText("Firm");
  f.form.ECustomInfo.SetText("42");
  EXPECT_EQ(f.Expand("<UserName>/<UserCompany>/<CustomUserInfo>"), "Ann/Firm/42");
}

// Folder values derived from others, registry fallbacks and system facts.
TEST(Placeholders, DerivedFoldersFallbacksAndFacts) {
  ScriptedForm f;
  fake::FakeRegistry& reg = f.fake.registry();
  reg.PutString(RegRoot::CurrentUser, kShellFolders, "Local AppData", "C:\\Users\\Test\\AppData\\Local");
  EXPECT_EQ(f.Expand("<UserProfile>|<UserProfileName>|<AllUserProfile>"),
            "C:\\Users\\Test|Test|C:\\Users\\Public");
  EXPECT_EQ(f.Expand("<LocalSettings>"), "C:\\Users\\Test\\AppData\\Local");
  EXPECT_EQ(f.Expand("[<QuickLaunch>]"), "[]");
  reg.PutString(RegRoot::CurrentUser, kShellFolders, "AppData", "C:\\Users\\Test\\Roaming");
  EXPECT_EQ(f.Expand("<QuickLaunch>"),
            "C:\\Users\\Test\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch");
  reg.PutString(RegRoot::LocalMachine, kShellFolders, "Common Documents", "C:\\Users\\Public\\Documents");
  EXPECT_EQ(f.Expand("<CommonMyDocuments>"), "C:\\Users\\Public\\Documents");
  EXPECT_EQ(f.Expand("<FormatDate> <Date> <SystemLngID> <SetupFile> <SystemDrive>"),
            "20250314 14.03.2025 1033 setup.exe C:");
  f.form.state.workDir = "C:\\Temp\\KWTMP123";
  EXPECT_EQ(f.Expand("<SetupTempDir>|<SetupExe>"), "C:\\Temp\\KWTMP123|C:\\Setup\\setup.exe");
}

// <ProgramFiles> reads the registry view of the setup; the explicit forms
// fall back to "ProgramFilesDir" when their own value is missing.
TEST(Placeholders, ProgramFilesFollowsTheRegistryView) {
  ScriptedForm f;
  fake::FakeRegistry& reg = f.fake.registry();
  reg.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files (x86)", false);
  reg.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files", true);
  reg.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramW6432Dir", "C:\\Program Files", false);
  EXPECT_EQ(f.Expand("<ProgramFiles>|<ProgramFiles64>|<ProgramFiles86>"),
            "C:\\Program Files (x86)|C:\\Program Files|C:\\Program Files (x86)");
  f.form.state.x64 = true;
  EXPECT_EQ(f.Expand("<ProgramFiles>"), "C:\\Program Files");
}

// Language values resolve only while a language file is open; until then
// the placeholder stays and later ones are still replaced.
TEST(Placeholders, LanguageValuesWaitForTheLanguageFile) {
  ScriptedForm f;
  EXPECT_EQ(f.Expand("<Lng>-<LngID>-<Language>-<AppName>"), "<Lng>-<LngID>-<Language>-Test App");
  f.OpenLanguage("[Info]\r\nid=1033\r\nlng=en\r\n");
  f.form.ComboLng.SetItems({"English"});
  f.form.ComboLng.SetItemIndex(0);
  EXPECT_EQ(f.Expand("<Lng>-<LngID>-<Language>"), "en-1033-English");
  f.form.ComboLng.SetItems({"English", "German"});
  f.form.ComboLng.SetItemIndex(-1);
  EXPECT_EQ(f.Expand("[<Language>]"), "[]") << "a language file open, nothing selected";
}

// ReadVariable: registry value when present, else the default; STRING reads
// text, other types an integer; records of the wrong size are skipped.
TEST(Variables, ReadVariableTakesRegistryValueOrDefault) {
  ScriptedForm f;
  fake::FakeRegistry& reg = f.fake.registry();
  reg.PutString(RegRoot::LocalMachine, "SOFTWARE\\Test App", "Version", "2.5");
  reg.PutDword(RegRoot::LocalMachine, "SOFTWARE\\Test App", "Count", 7);
  reg.PutDword(RegRoot::LocalMachine, "SOFTWARE\\Test App", "Minus", 0xFFFFFFFFu);
  reg.PutString(RegRoot::CurrentUser, "Software\\Test App", "Owner", "Ann");
  reg.PutString(RegRoot::Users, ".DEFAULT\\Test", "U", "users");
  struct Case {
    const char* record;
    const char* entry;  // nullptr: nothing appended
  } cases[] = {
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Version*?STRING*?1.0", "<V>?2.5"},
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Missing*?STRING*?1.0", "<V>?1.0"},
      {"<V>*?HKLM\\SOFTWARE\\No Key*?Version*?string*?1.0", "<V>?1.0"},
      {"<V>*?HKEY_LOCAL_MACHINE\\SOFTWARE\\Test App*?Count*?DWORD*?0", "<V>?7"},
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Minus*?DWORD*?0", "<V>?-1"},
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Count*?STRING*?text", "<V>?text"},  // wrong type keeps the default
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Version*?DWORD*?9", "<V>?9"},
      {"<V>*?HKLM\\SOFTWARE\\<AppName>*?Version*?STRING*?", "<V>?2.5"},  // fields expanded
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Missing*?STRING*?", "<V>?"},      // four fields and the lost one
      {"<V>*?HKCU\\Software\\Test App*?Owner*?STRING*?", "<V>?Ann"},
      {"<V>*?ELSEWHERE\\Software\\Test App*?Owner*?STRING*?", "<V>?Ann"},  // unknown root: current user
      {"<V>*?HKU\\.DEFAULT\\Test*?U*?STRING*?", "<V>?users"},
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Missing*?STRING*?<AppName> <#>", "<V>?Test App \r\n"},
      {"<V>*?HKLM\\SOFTWARE\\Test App*?Version", nullptr},
      {"<V>*?HKLM*?Version*?STRING*?1*?extra", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    f.form.state.variablesList.clear();
    ReadVariable(f.form, c.record);
    if (c.entry == nullptr) {
      EXPECT_TRUE(f.form.state.variablesList.empty()) << c.record;
    } else {
      EXPECT_EQ(f.form.state.variablesList, std::vector<std::string>{c.entry}) << c.record;
    }
  }
}

// The [Variables] records are read in file order, each seeing the earlier
// ones; the 64-bit view is used for a 64-bit setup.
TEST(Variables, ReadVariablesInFileOrderWithTheSetupsView) {
  ScriptedForm f(
      "[Setup]\r\nAppName=Test App\r\n[Variables]\r\n5=<Key>*?HKLM\\SOFTWARE\\Vendor*?K*?STRING*?Sub\r\n"
      "1=<V>*?HKLM\\SOFTWARE\\Vendor\\<Key>*?V*?STRING*?none\r\n");
  fake::FakeRegistry& reg = f.fake.registry();
  reg.PutString(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\Sub", "V", "32-bit", false);
  reg.PutString(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\Sub", "V", "64-bit", true);
  ReadVariables(f.form);
  EXPECT_EQ(f.form.state.variablesList, (std::vector<std::string>{"<Key>?Sub", "<V>?32-bit"}));
  f.form.state.variablesList.clear();
  f.form.state.x64 = true;
  ReadVariables(f.form);
  EXPECT_EQ(f.form.state.variablesList, (std::vector<std::string>{"<Key>?Sub", "<V>?64-bit"}));
}

// FormatText fills the one "%s" and then turns "<#>" into line breaks; the
// template itself is not expanded.
TEST(FormatText, FillsTheArgumentThenBreaksLines) {
  struct Case {
    const char* templ;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"Drive %s doesn't contain enough free space.<#><#>Do you want to continue anyway?",
       "D:", "Drive D: doesn't contain enough free space.\r\n\r\nDo you want to continue anyway?"},
      {"No argument here<#>", "x", "No argument here\r\n"},
      {"Associate program with file type: %s", " .txt .log", "Associate program with file type:  .txt .log"},
      {"<AppName> %s", "<#>", "<AppName> \r\n"},
      {"100% of %s", "files", "100% of files"},
      {"", "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.templ, c.argument), c.expected) << c.templ;
}

}  // namespace
}  // namespace kw
