// Language choice and change, the texts they set, the association check box,
// the missing-language exit and the interface font, on whole setups.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "fake_setup.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(KW_SOURCE_DIR) + "/examples/demo/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A setup carrying the sample product's English and German files.
struct TwoLanguageSetup : FakeSetup {
  // `tail` continues the [Setup] section (and may open further sections).
  explicit TwoLanguageSetup(const std::string& tail) {
    script = "[Setup]\r\nUpgradeMode=1\r\nAppName=Test App\r\nAppVersion=1.0\r\n" + tail;
    SetConfigFile("Englishkw.lng", DemoFile("Englishkw.lng"));
    SetConfigFile("Germankw.lng", DemoFile("Germankw.lng"));
  }
  std::string Selected() const {
    const int i = form.ComboLng.ItemIndex();
    return i < 0 ? "(none)" : form.ComboLng.Items()[i];
  }
};

// The language is chosen by [Setup] DefaultLanguage (letter case ignored),
// or by the system's language id when AutoDetectLanguage is set.
TEST(ChooseLanguage, ByDefaultNameOrBySystemLanguageId) {
  struct Case {
    const char* keys;
    uint16_t systemLangId;
    const char* selected;
    const char* next;  // BtnNext caption from the chosen file
  } cases[] = {
      {"", 1033, "English", "&Next >"},
      {"DefaultLanguage=german\r\n", 1033, "German", "&Weiter >"},
      {"DefaultLanguage=English\r\nAutoDetectLanguage=1\r\n", 1031, "German", "&Weiter >"},
      {"DefaultLanguage=German\r\nAutoDetectLanguage=1\r\n", 1036, "German", "&Weiter >"},
      {"DefaultLanguage=German\r\nAutoDetectLanguage=0\r\n", 1033, "German", "&Weiter >"},
      {"DefaultLanguage=French\r\n", 1033, "(none)", ""},
      {"DefaultLanguage=French\r\nAutoDetectLanguage=1\r\n", 1033, "English", "&Next >"},
  };
  for (const Case& c : cases) {
    TwoLanguageSetup setup(c.keys);
    setup.system.langId = c.systemLangId;
    ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(setup.form.ComboLng.Items().size(), 2u);
    EXPECT_EQ(setup.Selected(), c.selected);
    EXPECT_EQ(setup.form.BtnNext.Text(), c.next);
    // Two languages: the language page is one of the pages.
    EXPECT_TRUE(setup.form.state.pageFlags.On(Page::Language));
  }
}

// The texts set when a language file is applied: caption and task-bar
// title (expanded), the language page labels (expanded), the three buttons.
TEST(ApplyLanguage, SetsTheStartTexts) {
  FakeSetup setup;
  setup.SetConfigFile("Englishkw.lng", DemoFile("Englishkw.lng"));
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  const TForm1& form = setup.form;
  EXPECT_EQ(form.Form.Text(), "Setup - Test App 1.0");
  EXPECT_EQ(form.ApplicationTitle.Text(), "Setup - Test App 1.0");
  EXPECT_EQ(form.Label1.Text(), "Welcome to the Test App Setup Wizard");
  EXPECT_EQ(form.Label2.Text(), "Select the setup language:");
  EXPECT_EQ(form.BtnBack.Text(), "< &Back");
  EXPECT_EQ(form.BtnCancel.Text(), "Cancel");
  EXPECT_FALSE(form.state.pageFlags.On(Page::Language));  // one language: no language page
  EXPECT_FALSE(form.CheckAssociate.Visible());
  EXPECT_EQ(ExpandPlaceholders(setup.form, "<Language>/<Lng>/<LngID>"), "English/en/1033");
}

// The chosen file is read once: a text comes from memory, not from the file
// as it is now. A file marked as Unicode is left to the profile functions,
// which convert it, and is read where it lies.
TEST(ApplyLanguage, ReadsThePlainFileOnceAndLeavesAMarkedOneToTheSystem) {
  const struct {
    const char* mark;
    const char* nextAfterChange;
  } cases[] = {{"", "&Next >"}, {"\xEF\xBB\xBF\r\n", "&Onwards >"}, {"\xFF\xFE\r\n", "&Onwards >"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nextAfterChange);
    FakeSetup setup;
    // The fake's profile reads bytes as they are: the mark on a line of its
    // own keeps the sections readable.
    setup.SetConfigFile("Englishkw.lng", c.mark + DemoFile("Englishkw.lng"));
    ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
    EXPECT_EQ(LanguageText(setup.form, "Buttons", 1), "&Next >");
    setup.files.PutFile(setup.form.state.workDir + "\\Englishkw.lng", "[Buttons]\r\n1=&Onwards >\r\n");
    EXPECT_EQ(LanguageText(setup.form, "Buttons", 1), c.nextAfterChange);
  }
}

// Changing the language reopens the file, re-applies the texts and ticks the
// association check box again.
TEST(ComboLngChange, ReappliesTextsAndTicksAssociationAgain) {
  TwoLanguageSetup setup("[Extensions]\r\n0=txt*?Text file*?<InstallDir>\\a.exe\r\n1=log*?Log\r\n2=none\r\n");
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  TForm1& form = setup.form;
  EXPECT_EQ(form.CheckAssociate.Text(), "Associate program with file type:  .txt .log .");
  EXPECT_TRUE(form.CheckAssociate.Visible());
  EXPECT_TRUE(form.CheckAssociate.Checked());
  form.CheckAssociate.TakeUserChecked(false);

  form.ComboLng.TakeUserItemIndex(1);
  ASSERT_EQ(form.ComboLng.Text(), "German");
  ComboLngChange(form);
  EXPECT_EQ(form.BtnNext.Text(), "&Weiter >");
  EXPECT_EQ(form.BtnCancel.Text(), "Abbrechen");
  EXPECT_EQ(form.Label2.Text(), "W\xE4hlen Sie die Sprache f\xFCr die Installation:");
  EXPECT_EQ(form.CheckAssociate.Text(), "Programm mit folgenden Dateitypen verkn\xFCpfen:  .txt .log .");
  EXPECT_TRUE(form.CheckAssociate.Checked());
  EXPECT_EQ(ExpandPlaceholders(form, "<Lng>"), "de");
}

// Without any language file the setup is damaged: code 0, shown unless silent.
TEST(ChooseLanguage, NoLanguageFileEndsAsCorruptSetup) {
  for (const bool silent : {true, false}) {
    FakeSetup setup;
    setup.RemoveConfigFile("Englishkw.lng");
    if (silent) setup.system.arguments = {"/S"};
    else setup.dialogs.Answer(MsgResult::Ok);
    EXPECT_EQ(setup.Start(), kExitCorruptSetup);
    EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
    if (silent) {
      EXPECT_TRUE(setup.dialogs.boxes.empty()) << setup.dialogs.Describe();
    } else {
      ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
      EXPECT_EQ(setup.dialogs.boxes[0].request.text, "The setup file is corrupt.\r\n\r\nError code: 0");
      EXPECT_EQ(setup.dialogs.boxes[0].request.caption, "Error");
    }
  }
}

// The font file is added, announced and named after its file; font.ini sets
// sizes and character sets; the silent run's end removes the font again.
TEST(LoadCustomFont, AddsFaceFromFileNameAndSizesFromFontIni) {
  FakeSetup setup;
  setup.SetConfigFile("Fancy Face.ttf", "not really a font");
  setup.SetConfigFile("font.ini", "[Font]\r\nTextSize=9\r\nHeaderSize=12\r\nCharset=204\r\n");
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  const std::string fontFile = setup.WorkDir() + "\\Fancy Face.ttf";
  const TForm1& form = setup.form;
  EXPECT_EQ(setup.shell.fontsAdded, std::vector<std::string>{fontFile});
  EXPECT_EQ(setup.shell.broadcasts, std::vector<std::string>{fake::FakeShell::kFontChange});
  EXPECT_EQ(form.state.fontFile, fontFile);
  for (const Control* c : {&form.Form, &form.Label1, &form.Text1}) {
    EXPECT_EQ(c->Font().face, "Fancy Face") << c->Name();
    EXPECT_EQ(c->Font().charset, 204) << c->Name();
  }
  EXPECT_EQ(form.Form.Font().pointSize, 9);
  EXPECT_EQ(form.Label1.Font().pointSize, 12);
  EXPECT_TRUE(form.Label1.Font().bold);
  EXPECT_EQ(form.Text1.Font().pointSize, 9);
  EXPECT_EQ(form.BtnCancel.Font().charset, 204);

  FakeSetup silent;
  silent.SetConfigFile("Fancy Face.ttf", "x");
  silent.system.arguments = {"/S"};
  EXPECT_EQ(silent.Start(), kExitSuccess) << silent.dialogs.Describe();
  EXPECT_EQ(silent.shell.fontsRemoved, std::vector<std::string>{silent.WorkDir() + "\\Fancy Face.ttf"});
}

// The system holds an added font's file open: every way out removes the font
// before it empties the work folder, or the folder would stay behind.
TEST(LoadCustomFont, FontIsRemovedBeforeTheWorkFolderGoes) {
  const struct {
    const char* what;
    std::function<void(FakeSetup&)> arrange;
    std::optional<int> code;
  } cases[] = {
      {"silent run", [](FakeSetup& s) { s.system.arguments = {"/S"}; }, kExitSuccess},
      {"early exit",
       [](FakeSetup& s) {
         s.RemoveConfigFile("Englishkw.lng");
         s.system.arguments = {"/S"};
       },
       kExitCorruptSetup},
      {"wizard closed", [](FakeSetup&) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSetup setup;
    setup.SetConfigFile("Fancy Face.ttf", "x");
    c.arrange(setup);
    EXPECT_EQ(setup.Start(), c.code) << setup.dialogs.Describe();
    if (!c.code) ExitWizard(setup.form);
    const std::string fontFile = setup.WorkDir() + "\\Fancy Face.ttf";
    EXPECT_EQ(setup.shell.fontsAdded, std::vector<std::string>{fontFile});
    EXPECT_EQ(setup.shell.fontsRemoved, std::vector<std::string>{fontFile});
    EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
  }
  // The fake keeps the file as Windows does: not deleted while added.
  fake::FakePlatform os;
  ASSERT_TRUE(os.files().PutFile("C:\\f.ttf", "x"));
  ASSERT_TRUE(os.shell().AddFontResourceFile("C:\\f.ttf"));
  EXPECT_FALSE(os.files().RemoveFile("C:\\f.ttf"));
  ASSERT_TRUE(os.shell().RemoveFontResourceFile("C:\\f.ttf"));
  EXPECT_TRUE(os.files().RemoveFile("C:\\f.ttf"));
}

// A font the system refuses leaves the built-in faces and nothing to remove;
// a font.ini with unreadable numbers gives the default sizes.
TEST(LoadCustomFont, RefusedFontAndBrokenFontIniKeepDefaults) {
  FakeSetup setup;
  setup.shell.addFontFails = true;
  setup.SetConfigFile("Other.ttf", "x");
  setup.SetConfigFile("font.ini", "[Font]\r\nTextSize=large\r\nHeaderSize=\r\n");
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  EXPECT_EQ(setup.form.state.fontFile, "");
  EXPECT_TRUE(setup.shell.broadcasts.empty());
  EXPECT_EQ(setup.form.Form.Font().face, "Tahoma");
  EXPECT_EQ(setup.form.Form.Font().pointSize, 8);
  EXPECT_EQ(setup.form.Label1.Font().pointSize, 10);
  EXPECT_EQ(setup.form.Form.Font().charset, 1);
}

// User information from variables: a defined variable replaces the
// registered value even when empty; an undefined one leaves it.
TEST(StartUp, UserInformationFromVariables) {
  FakeSetup setup;
  const char* ntKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  setup.registry.PutString(RegRoot::LocalMachine, ntKey, "RegisteredOwner", "Registered Owner");
  setup.registry.PutString(RegRoot::LocalMachine, ntKey, "RegisteredOrganization", "Registered Org");
  setup.script = DefaultScript() +
                 "[Variables]\r\n0=<UserNameVar>*?HKLM\\SOFTWARE\\Nowhere*?Name*?STRING*?\r\n"
                 "1=<CustomUserInfoVar>*?HKLM\\SOFTWARE\\Nowhere*?Id*?STRING*?ID-<AppName>\r\n";
  ASSERT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
  EXPECT_EQ(setup.form.EUser.Text(), "");
  EXPECT_EQ(setup.form.ECompany.Text(), "Registered Org");
  EXPECT_EQ(setup.form.ECustomInfo.Text(), "ID-Test App");
}

// The demo's German file holds every key of the English one, with the same
// "%s" and line-break markers and the same placeholders.
TEST(LanguageFiles, GermanMatchesEnglishKeyForKey) {
  fake::FakePlatform fake;
  fake.files().PutFile("C:\\Englishkw.lng", DemoFile("Englishkw.lng"));
  fake.files().PutFile("C:\\Germankw.lng", DemoFile("Germankw.lng"));
  const IniDocument english(fake.profile(), "C:\\Englishkw.lng");
  const IniDocument german(fake.profile(), "C:\\Germankw.lng");
  auto count = [](const std::string& text, const std::string& marker) {
    size_t n = 0;
    for (size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p + 1)) ++n;
    return n;
  };
  size_t keys = 0;
  for (const std::string& section : fake.profile().ReadSections("C:\\Englishkw.lng")) {
    for (const std::string& key : english.ReadKeys(section)) {
      ++keys;
      const std::string en = english.ReadString(section, key);
      const std::string de = german.ReadString(section, key, "(missing)");
      SCOPED_TRACE("[" + section + "] " + key);
      EXPECT_FALSE(de.empty() || de == "(missing)");
      for (const char* marker : {"%s", "%n", "<AppName>", "<AppVersion>"}) {
        EXPECT_EQ(count(de, marker) > 0, count(en, marker) > 0) << marker;
      }
      EXPECT_EQ(count(de, "%s"), count(en, "%s"));
    }
  }
  EXPECT_EQ(keys, 116u);  // 114 texts and the two [Info] keys
  EXPECT_EQ(german.ReadString("Info", "id"), "1031");
}

}  // namespace
}  // namespace kw::test
