// The checks Next makes on the user-information, destination and
// program-menu pages, the folder browser, the size texts and the program-menu
// folder list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wizard/page_checks.h"
#include "wizard_support.h"

namespace kw::test {
namespace {

// ---------------------------------------------------------------------------
// User information: a shown, required field that is empty after trimming
// keeps the page and takes the focus; nothing else is checked.

TEST(UserInfoCheck, RequiredFieldsMustHoldText) {
  // Each case gives the extra script keys, the texts typed into the three fields, whether Next
  // leaves the page and, if it does not, the name of the control that must then hold the focus.
  const struct {
    const char* name;
    const char* keys;
    const char *user, *company, *custom;
    bool passes;
    const char* focus;
  } cases[] = {
      {"nothing required", "InfoUserName=1\r\nInfoCompany=1\r\n", "", "", "", true, ""},
      {"name blank", "InfoUserName=1\r\nInfoUserNameReq=1\r\n", " \t ", "x", "x", false, "EUser"},
      {"name given", "InfoUserName=1\r\nInfoUserNameReq=1\r\n", "Ann", "", "", true, ""},
      {"required but not shown", "InfoUserName=0\r\nInfoUserNameReq=1\r\n", "", "", "", true, ""},
      {"company after a good name",
       "InfoUserName=1\r\nInfoUserNameReq=1\r\nInfoCompany=1\r\nInfoCompanyReq="
       "1\r\n",
       "Ann", "", "", false, "ECompany"},
      {"first empty field wins",
       "InfoCompany=1\r\nInfoCompanyReq=1\r\nInfoCustom=1\r\nInfoCustomReq="
       "1\r\n",
       "", "", "", false, "ECompany"},
      {"custom", "InfoCustom=1\r\nInfoCustomReq=1\r\n", "", "", "  ", false, "ECustomInfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    // In "000011111" the first four page flags are off and the user-information flag is on, so
    // Activate opens on UserInfo.
    run.Script(WizardRun::PageKeys("000011111") + c.keys);
    ASSERT_TRUE(run.Open());
    run.Activate();
    ASSERT_EQ(run.Page(), Page::UserInfo);
    run.form.EUser.SetText(c.user);
    run.form.ECompany.SetText(c.company);
    run.form.ECustomInfo.SetText(c.custom);
    // The focus is cleared so that a focus seen after Next comes from the check and not from
    // showing the page.
    run.focus.focused = nullptr;
    run.Click(run.form.BtnNext);
    EXPECT_EQ(run.Page(), c.passes ? Page::Destination : Page::UserInfo);
    if (!c.passes) {
      EXPECT_EQ(run.focus.Name(), c.focus);
    }
    // A refusal on this page never opens a message box; the focus is the only sign of it.
    EXPECT_TRUE(run.dialogs.boxes.empty());
    // The name is compared with the raw input, so " \t " must still read " \t " after the check.
    EXPECT_EQ(run.form.EUser.Text(), c.user);  // not trimmed, not changed
  }
}

// ---------------------------------------------------------------------------
// Destination: trimmed back into the field; too short, unusable, or on a
// drive with too little room (unless the user goes on anyway).

TEST(DestinationCheck, FolderTextAndFreeSpace) {
  constexpr const char* kNoFolder = "Please choose the directory for the installation.";
  // FilesSize is written into the script, freeOnC is the free space reported for drive C, and kept
  // is what Edit1 must hold after Next, which for "  C:\\Apps\\Tool \t" is the trimmed
  // "C:\\Apps\\Tool".
  const struct {
    const char* name;
    const char* typed;
    int filesSize;
    int64_t freeOnC;
    std::optional<MsgResult> lowSpaceAnswer;  // the question is expected when set
    bool refusedWithMessage;
    bool passes;
    const char* kept;
  } cases[] = {
      {"trimmed", "  C:\\Apps\\Tool \t", 1000, 5000, std::nullopt, false, true, "C:\\Apps\\Tool"},
      {"bare drive", "C:", 1000, 5000, std::nullopt, false, true, "C:"},
      {"single letter", " C ", 0, 5000, std::nullopt, true, false, "C"},
      {"empty", "", 0, 5000, std::nullopt, true, false, ""},
      {"invalid character", "C:\\Apps\\To|ol", 0, 5000, std::nullopt, true, false, "C:\\Apps\\To|ol"},
      {"colon inside", "C:\\Apps\\a:b", 0, 5000, std::nullopt, true, false, "C:\\Apps\\a:b"},
      {"relative folder", "Demo User", 0, 5000, std::nullopt, true, false, "Demo User"},
      {"relative path", "Games\\Foo", 0, 5000, std::nullopt, true, false, "Games\\Foo"},
      {"relative to a drive's current folder", "C:Games", 0, 5000, std::nullopt, true, false, "C:Games"},
      {"drive root", "D:\\", 0, 5000, std::nullopt, false, true, "D:\\"},
      {"full drive, No", "C:\\Apps", 1000, 999, MsgResult::No, false, false, "C:\\Apps"},
      {"full drive, Yes", "C:\\Apps", 1000, 999, MsgResult::Yes, false, true, "C:\\Apps"},
      {"drive that does not exist", "Q:\\Apps", 1, 5000, MsgResult::No, false, false, "Q:\\Apps"},
      {"nothing to install", "Q:\\Apps", 0, 0, std::nullopt, false, true, "Q:\\Apps"},
      {"network path not measured", "\\\\server\\share\\Apps", 1000, 0, std::nullopt, false, true,
       "\\\\server\\share\\Apps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    // With "000001111" the destination page is the first one shown.
    run.Script(WizardRun::PageKeys("000001111"));
    ASSERT_TRUE(run.Open());
    run.SetScriptValue("Setup", "FilesSize",
                       std::to_string(c.filesSize));  // the packer counts the payload
    run.files.freeBytes['C'] = c.freeOnC;
    run.Activate();
    ASSERT_EQ(run.Page(), Page::Destination);
    run.form.Edit1.SetText(c.typed);
    // Answers are queued before the click: Ok for the refusal box, or the Yes or No given for the
    // low-space question.
    if (c.refusedWithMessage) run.dialogs.Answer(MsgResult::Ok);
    if (c.lowSpaceAnswer) run.dialogs.Answer(*c.lowSpaceAnswer);
    run.focus.focused = nullptr;
    run.Click(run.form.BtnNext);
    EXPECT_EQ(run.Page(), c.passes ? Page::ProgramGroup : Page::Destination);
    EXPECT_EQ(run.form.Edit1.Text(), c.kept);
    // A case has either a refusal box or a low-space question, never both, so at most one box is
    // expected.
    ASSERT_EQ(run.dialogs.boxes.size(), (c.refusedWithMessage || c.lowSpaceAnswer) ? 1u : 0u);
    if (c.refusedWithMessage) {
      const MessageRequest& box = run.dialogs.boxes[0].request;
      EXPECT_EQ(box.text, kNoFolder);
      EXPECT_EQ(box.caption, "Setup - Test App 1.0");
      EXPECT_EQ(box.icon, MsgIcon::Warning);
      EXPECT_EQ(box.buttons, MsgButtons::Ok);
      EXPECT_TRUE(box.ownedByWindow);
      EXPECT_EQ(run.focus.Name(), "Edit1");
    }
    if (c.lowSpaceAnswer) {
      const MessageRequest& box = run.dialogs.boxes[0].request;
      // substr(0, 2) keeps the drive and its colon, so "C:\\Apps" expects "Drive C: doesn't
      // contain enough free space...".
      EXPECT_EQ(box.text, std::string("Drive ") + std::string(c.typed).substr(0, 2) +
                              " doesn't contain enough free space.\r\n\r\nDo "
                              "you want to continue anyway?");
      EXPECT_EQ(box.buttons, MsgButtons::YesNo);
      // The second button, No, is the default, so a plain Enter keeps the page.
      EXPECT_EQ(box.defaultButton, 2);
      EXPECT_EQ(box.icon, MsgIcon::Warning);
      if (!c.passes) {
        // After a No, the focus moves to Button4, which is the Browse button on this page.
        EXPECT_EQ(run.focus.Name(), "Button4");
      }
      // The question also refreshes the free-space label: 999 bytes for the full C drive, and 0
      // for the Q drive that does not exist.
      EXPECT_EQ(run.form.LSpaceFree.Text(), "Available free space: " + SizeText(c.freeOnC == 999 ? 999 : 0));
    }
  }
}

TEST(DestinationCheck, TooLongFolderIsRefused) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000001111"));
  ASSERT_TRUE(run.Open());
  run.Activate();
  run.form.Edit1.SetText("C:\\" + std::string(244, 'a'));  // 247 characters: accepted
  run.Click(run.form.BtnNext);
  EXPECT_EQ(run.Page(), Page::ProgramGroup);
  run.Click(run.form.BtnBack);
  // Three characters of "C:\\" plus 245 make 248, one over the accepted length, so the warning is
  // answered with Ok and the page stays.
  run.form.Edit1.SetText("C:\\" + std::string(245, 'a'));
  run.dialogs.Answer(MsgResult::Ok);
  run.Click(run.form.BtnNext);
  EXPECT_EQ(run.Page(), Page::Destination);
}

// A second Next while the check waits for an answer does nothing.
TEST(DestinationCheck, SecondNextDuringTheCheckIsIgnored) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000001111"));
  ASSERT_TRUE(run.Open());
  run.SetScriptValue("Setup", "FilesSize", "1000");
  // Ten free bytes against a FilesSize of 1000 make sure the low-space question is asked.
  run.files.freeBytes['C'] = 10;
  run.Activate();
  // While the box is open, the responder clicks Next again, and Back too if it is shown. Back is
  // hidden here because Destination is the first page. The test then expects a single box and a
  // single move.
  run.dialogs.responder = [&](const MessageRequest&) {
    EXPECT_TRUE(run.form.BtnNext.Click());
    EXPECT_TRUE(run.form.BtnBack.Visible() ? run.form.BtnBack.Click() : true);
    return MsgResult::Yes;
  };
  run.Click(run.form.BtnNext);
  EXPECT_EQ(run.Page(), Page::ProgramGroup);
  EXPECT_EQ(run.dialogs.boxes.size(), 1u);
}

// ---------------------------------------------------------------------------
// Program-menu folder: an empty name is refused, even with "no folder" ticked.

TEST(ProgramGroupCheck, EmptyNameIsRefused) {
  const struct {
    const char* text;
    bool noFolderTicked;
    bool passes;
  } cases[] = {{"Tools\\App", false, true}, {"", false, false}, {"   ", false, false}, {"", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WizardRun run;
    // Only the program-menu, ready and finish flags are on, so ProgramGroup is the first page.
    run.Script(WizardRun::PageKeys("000000111"));
    ASSERT_TRUE(run.Open());
    run.Activate();
    ASSERT_EQ(run.Page(), Page::ProgramGroup);
    run.form.ComboBox1.SetText(c.text);
    run.form.CheckBox2.SetChecked(c.noFolderTicked);
    if (!c.passes) run.dialogs.Answer(MsgResult::Ok);
    run.Click(run.form.BtnNext);
    EXPECT_EQ(run.Page(), c.passes ? Page::Ready : Page::ProgramGroup);
    if (!c.passes) {
      EXPECT_EQ(run.dialogs.boxes.at(0).request.text, "Select Programs Menu Folder");
      // The focus is checked only when the box is unticked.
      if (!c.noFolderTicked) {
        EXPECT_EQ(run.focus.Name(), "ComboBox1");
      }
    }
  }
}

// Ticking "no program group" shows the default name in a disabled field;
// unticking restores the default for editing.
TEST(ProgramGroupCheck, NoFolderBoxResetsAndDisablesTheName) {
  WizardRun run;
  run.Script(WizardRun::PageKeys("000000111"));
  ASSERT_TRUE(run.Open());
  run.Activate();
  // Typing "Mine" shows that ticking the box replaces edited text with the default name.
  run.form.ComboBox1.Type("Mine");
  run.Click(run.form.CheckBox2);
  EXPECT_EQ(run.form.ComboBox1.Text(), "Test App");
  EXPECT_FALSE(run.form.ComboBox1.Enabled());
  run.Click(run.form.CheckBox2);
  EXPECT_TRUE(run.form.ComboBox1.Enabled());
}

TEST(ProgramGroups, DefaultThenItsPlaceInEachExistingMenuFolder) {
  const struct {
    int userMenu;
    std::vector<std::string> items;
  } cases[] = {{1, {"Test App", "Common Tools\\Test App", "Startup\\Test App"}},
               {0, {"Test App", "My Tools\\Test App", "Startup\\Test App"}},
               {2, {"Test App", "My Tools\\Test App", "Startup\\Test App"}},
               {3, {"Test App"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userMenu);
    WizardRun run;
    // The cases expect UserMenu 1 to list the common folder, 0 and 2 to list the user folder, and
    // 3 to list only the default name.
    run.Script(WizardRun::PageKeys("000000111") + "UserMenu=" + std::to_string(c.userMenu) + "\r\n");
    // Menu folders are placed under the common and user program folders the system reports. The
    // .lnk file checks that plain files are not listed.
    const std::string common = run.system.specialFolders[23], user = run.system.specialFolders[2];
    run.files.MakeFolders(common + "\\Common Tools");
    run.files.PutFile(common + "\\not a folder.lnk", "x");
    run.files.MakeFolders(user + "\\My Tools");
    ASSERT_TRUE(run.Open());
    // The menu is looked at when the page is first shown, not at start-up.
    EXPECT_EQ(run.form.ComboBox1.Items(), std::vector<std::string>{"Test App"});
    run.files.MakeFolders(user + "\\Added Later");
    run.files.MakeFolders(common + "\\Added Later");
    ShowPage(run.form, Page::ProgramGroup, PageDirection::Forward);
    std::vector<std::string> items = c.items;
    // "Added Later" sorts before the other folder names, so it lands right after the default. With
    // UserMenu 3 no folder is listed, so nothing is added.
    if (items.size() > 1) items.insert(items.begin() + 1, "Added Later\\Test App");
    EXPECT_EQ(run.form.ComboBox1.Items(), items);
    EXPECT_EQ(run.form.ComboBox1.ItemIndex(), 0);
    EXPECT_EQ(run.form.ComboBox1.Text(), "Test App");
    // Shown again, the list is not repeated.
    ShowPage(run.form, Page::ProgramGroup, PageDirection::Forward);
    EXPECT_EQ(run.form.ComboBox1.Items(), items);
  }
}

// ---------------------------------------------------------------------------
// The folder browser.

TEST(Browse, PickedFolderBecomesTheDestinationByMode) {
  // Each case gives the folder picked in the browser, the application folder name, the mode, and
  // the destination expected. Mode 0 appends the application folder, so "D:" with "App" gives
  // "D:\\App", and an empty name leaves "D:\\". Modes 1 and 7 keep the picked folder, with a root
  // backslash added to a bare drive. Mode 2 keeps only the root: "D:\\Tools\\Sub" gives "D:\\" and
  // "\\\\srv\\share" gives "\\".
  const struct {
    const char *picked, *appFolder;
    int mode;
    const char* result;
  } cases[] = {
      {"D:\\Tools", "App", 0, "D:\\Tools\\App"},
      {"D:", "App", 0, "D:\\App"},
      {"D:", "", 0, "D:\\"},
      {"D:", "App", 1, "D:\\"},
      {"D:\\Tools", "App", 1, "D:\\Tools"},
      {"D:\\Tools", "App", 7, "D:\\Tools"},
      {"D:\\Tools\\Sub", "App", 2, "D:\\"},
      {"\\\\srv\\share", "App", 2, "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrowsedDestination(c.picked, c.appFolder, c.mode), c.result) << c.picked << " mode " << c.mode;
  }
}

// Each case gives the typed destination, the browser's answer (nullopt for cancel), the folder the
// browser must open at, and Edit1 afterwards. The last part of the typed path is added to the
// picked folder, so "D:\\Tools\\" with "...\\App" gives "D:\\Tools\\App" without a doubled
// backslash.
TEST(Browse, OpensAtTheFolderAboveAndShowsTheNewFreeSpace) {
  const struct {
    const char* name;
    const char* typed;
    std::optional<std::string> picked;
    const char* start;
    const char* result;
  } cases[] = {
      {"existing parent", "C:\\Program Files\\App", "D:\\Tools\\", "C:\\Program Files", "D:\\Tools\\App"},
      {"missing parent: one level up", "C:\\Program Files\\Gone\\App", "D:\\Tools", "C:\\Program Files",
       "D:\\Tools\\App"},
      {"drive root", "C:\\App", "D:\\", "C:\\", "D:\\App"},
      // No application folder after a bare drive: the picked folder is taken.
      {"bare drive", "C:", "D:\\Tools", "", "D:\\Tools\\"},
      {"drive root typed", "C:\\", "D:\\Tools", "", "D:\\Tools\\"},
      {"cancelled", "C:\\Program Files\\App", std::nullopt, "C:\\Program Files", "C:\\Program Files\\App"},
      {"virtual folder", "C:\\Program Files\\App", "", "C:\\Program Files", "C:\\Program Files\\App"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WizardRun run;
    run.Script(WizardRun::PageKeys("000001111"));
    run.files.AddDrive('D');
    // C:\\Program Files exists, so "C:\\Program Files\\Gone\\App" opens one level above its
    // missing parent.
    run.files.MakeFolders("C:\\Program Files");
    ASSERT_TRUE(run.Open());
    // The 2048 free bytes on D show as "2.00 KB" once a folder on D is taken.
    run.files.freeBytes['D'] = 2048;
    run.Activate();
    run.form.Edit1.SetText(c.typed);
    run.dialogs.AnswerBrowse(c.picked);
    run.Click(run.form.Button4);
    ASSERT_EQ(run.dialogs.browses.size(), 1u);
    EXPECT_EQ(run.dialogs.browses[0].title, "Select Application Folder:");
    EXPECT_EQ(run.dialogs.browses[0].startFolder, c.start);
    EXPECT_EQ(run.form.Edit1.Text(), c.result);
    // Only a real pick, not a cancel or an empty virtual-folder path, refreshes the label and
    // moves the focus to Next.
    if (c.picked && c.picked->size() > 1) {
      EXPECT_EQ(run.form.LSpaceFree.Text(), "Available free space: 2.00 KB");
      EXPECT_EQ(run.focus.Name(), "BtnNext");
    }
  }
}

// ---------------------------------------------------------------------------

TEST(SizeText, UnitsAndRounding) {
  // Below 1024 bytes the count prints whole. From 1024 bytes up it is divided by 1024 for each
  // unit and printed with two decimals. 1048575 / 1024 = 1023.999 still prints as KB, "1024.00
  // KB". 8187271 / 1048576 = 7.808 prints as "7.81 MB". GB is the largest unit, so 5 << 40 prints
  // as "5120.00 GB".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 Byte(s)"},
      {1023, "1023 Byte(s)"},
      {1024, "1.00 KB"},
      {1152, "1.12 KB"},  // 1.125: a tie goes to the even digit, as printf rounds
      {1408, "1.38 KB"},  // 1.375
      {1034, "1.01 KB"},  // 1.00976...
      {1048575, "1024.00 KB"},
      {8187271, "7.81 MB"},
      {1073741824, "1.00 GB"},
      {int64_t{5} << 40, "5120.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace kw::test
