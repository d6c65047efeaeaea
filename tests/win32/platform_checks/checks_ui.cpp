// Checks of the dialogs and of the window backend: a helper thread plays the
// user, the way kwdriver does from another process.
#include <functional>
#include <memory>

#include "check.h"
#include "main/wizard_window.h"

namespace kwcheck {

namespace {

// A thread that plays the user; join() waits for it.
class UserThread {
 public:
  // The thread gets `this` as its argument, so the object must stay at one address until join
  // returns. Answer keeps it in a unique_ptr for that reason.
  explicit UserThread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  // Joining in the destructor means a check that returns early still waits for its helper thread.
  // Without it, the thread could run a body whose captured references have already gone.
  ~UserThread() { join(); }
  // Safe to call twice: the first call clears handle_, and a second call returns at once.
  void join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  // This is the thread entry point that CreateThread calls. It runs the stored body on the new
  // thread and ignores the thread's return value.
  static DWORD WINAPI Run(void* self) {
    static_cast<UserThread*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE handle_ = nullptr;
};

// Waits for a visible dialog with that title, then acts on it. It gives up
// only after minutes: the dialog is due, and a busy machine may be slow to
// show it.
std::unique_ptr<UserThread> Answer(const std::string& title, std::function<void(HWND)> act) {
  // title and act are copied into the lambda, so they outlive the caller's arguments while the
  // thread runs.
  return std::make_unique<UserThread>([title, act] {
    // The loop polls 6000 times with 50 ms sleeps, so it waits about 300 seconds before it gives
    // up without acting.
    for (int i = 0; i < 6000; ++i) {
      // "#32770" is the window class of standard dialogs, so this finds a message box by its
      // caption.
      HWND dialog = FindWindowA("#32770", title.c_str());
      if (dialog != nullptr && IsWindowVisible(dialog)) {
        Sleep(100);
        act(dialog);
        return;
      }
      Sleep(50);
    }
  });
}

// Text longer than the 512-byte buffer is cut short. A null or missing window gives an empty
// string, because the buffer starts out empty.
std::string TextOf(HWND hwnd) {
  char text[512] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// Posts the same WM_COMMAND/BN_CLICKED that the button itself sends. It returns at once, and the
// dialog's own message loop handles the click.
void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Pumps the window's messages for a while.
void Pump(kw::win::WinDialogs& dialogs, int ms) {
  // GetTickCount is unsigned, so the difference stays right across a tick wrap-around. The
  // do-while makes at least one pass even when ms is 0.
  const DWORD start = GetTickCount();
  do {
    dialogs.ProcessMessages();
    Sleep(10);
  } while (static_cast<int>(GetTickCount() - start) < ms);
}

// id is the control id to look for. found stays nullptr unless FindChild sees a child window with
// that id.
struct ChildQuery {
  int id;
  HWND found;
};

// Returning FALSE stops EnumChildWindows at the first match. TRUE keeps it looking.
BOOL CALLBACK FindChild(HWND hwnd, LPARAM data) {
  auto* query = reinterpret_cast<ChildQuery*>(data);
  if (GetDlgCtrlID(hwnd) != query->id) return TRUE;
  query->found = hwnd;
  return FALSE;
}

// The real control of a model control: ids follow the form's control order.
HWND WindowOf(kw::TForm1& form, const kw::Control& control) {
  // A control's id is 100 plus its index in AllControls, so the control at index 2 has id 102. The
  // result is nullptr when the control is not in the form or when its window has not been made
  // yet.
  const auto& all = form.AllControls();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == &control) {
      ChildQuery query{100 + static_cast<int>(i), nullptr};
      // EnumChildWindows also visits nested children, so controls inside panels are found too.
      EnumChildWindows(FindWindowA("TForm1", nullptr), FindChild, reinterpret_cast<LPARAM>(&query));
      return query.found;
    }
  }
  return nullptr;
}

// If WM_GETFONT returns no font (the control uses the system font), GetObjectA fails and the
// returned LOGFONTA stays all zero.
LOGFONTA FontOf(HWND hwnd) {
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// A 2 x 2 bitmap file.
std::string WriteBitmap() {
  // The bitmap's 70 bytes are a 14-byte file header, a 40-byte info header and 16 bytes of pixels.
  std::string bmp = "BM";
  const uint32_t size = 14 + 40 + 16;
  // The values are the file size, a reserved field, the pixel offset 54 (14 + 40), the info-header
  // size 40, a width of 2 and a height of 2.
  const uint32_t header[] = {size, 0, 54, 40, 2, 2};
  bmp.append(reinterpret_cast<const char*>(header), sizeof header);
  const uint16_t planes[] = {1, 24};
  bmp.append(reinterpret_cast<const char*>(planes), sizeof planes);
  // The values are no compression, an image size of 16, a horizontal and a vertical resolution,
  // and two zero colour counts.
  const uint32_t rest[] = {0, 16, 2835, 2835, 0, 0};
  bmp.append(reinterpret_cast<const char*>(rest), sizeof rest);
  // Each row holds two 3-byte pixels, which is 6 bytes, padded to 8 because rows are multiples of
  // 4 bytes. The explicit length keeps the embedded zero bytes, which a plain literal would cut
  // off.
  for (int row = 0; row < 2; ++row) bmp += std::string("\x20\x60\xC0\x20\x60\xC0\0\0", 8);
  const std::string path = ScratchDir() + "\\picture.bmp";
  WriteWholeFile(path, bmp);
  return path;
}

}  // namespace

// For each way of answering, a helper thread answers the "Warning" box while this thread is
// blocked in AskOverwrite. The check then compares the returned answer and the texts the box
// showed.
void CheckDialogs() {
  kw::win::WinDialogs dialogs;
  const struct {
    const char* label;
    std::function<void(HWND)> act;
    kw::OverwriteAnswer expected;
  } cases[] = {
      {"Yes", [](HWND d) { Press(d, IDYES); }, kw::OverwriteAnswer::Yes},
      {"No", [](HWND d) { Press(d, IDNO); }, kw::OverwriteAnswer::No},
      {"No to All", [](HWND d) { Press(d, 9); }, kw::OverwriteAnswer::NoToAll},
      {"Yes to All", [](HWND d) { Press(d, 10); }, kw::OverwriteAnswer::YesToAll},
      {"Esc", [](HWND d) { PostMessageA(GetDlgItem(d, IDYES), WM_KEYDOWN, VK_ESCAPE, 0); },
       kw::OverwriteAnswer::No},
      {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, kw::OverwriteAnswer::Closed},
      {"Enter on the default button", [](HWND d) { PostMessageA(GetDlgItem(d, IDYES), WM_KEYDOWN, VK_RETURN, 0); },
       kw::OverwriteAnswer::Yes},
  };
  for (const auto& c : cases) {
    std::string seen;
    // seen and c are captured by reference. That is sound because join, two lines down, ends the
    // thread before the loop moves on.
    auto user = Answer("Warning", [&](HWND d) {
      seen = TextOf(GetDlgItem(d, 0xFFFF)) + "|" + TextOf(GetDlgItem(d, IDYES)) + "|" +
             TextOf(GetDlgItem(d, IDNO)) + "|" + TextOf(GetDlgItem(d, 9)) + "|" + TextOf(GetDlgItem(d, 10));
      c.act(d);
    });
    const kw::OverwriteAnswer answer = dialogs.AskOverwrite("Overwrite C:\\x.txt?");
    // join must come before seen is read, or the helper thread may not have written it yet.
    user->join();
    Expect(answer == c.expected, std::string("overwrite question: ") + c.label,
           "answer " + std::to_string(static_cast<int>(answer)));
    // The control with id 0xFFFF holds the message text, and buttons 9 and 10 are the two "to All"
    // buttons. The & marks each button's access key.
    Expect(seen == "Overwrite C:\\x.txt?|&Yes|&No|N&o to All|Yes to &All",
           std::string("overwrite question texts: ") + c.label, seen);
  }

  std::string text;
  bool noIsDefault = false;
  auto user = Answer("KW check", [&](HWND d) {
    text = TextOf(GetDlgItem(d, 0xFFFF));
    // The low four style bits are the button type. With defaultButton 2 in a Yes/No box, No is
    // expected to be the default push button.
    noIsDefault = (GetWindowLongA(GetDlgItem(d, IDNO), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    Press(d, IDYES);
  });
  kw::MessageRequest request;
  // The \r\n is kept, so the text read back must match it exactly.
  request.text = "Line one\r\nLine two";
  request.caption = "KW check";
  request.buttons = kw::MsgButtons::YesNo;
  request.icon = kw::MsgIcon::Question;
  request.defaultButton = 2;
  const kw::MsgResult result = dialogs.ShowMessage(request);
  user->join();
  Expect(result == kw::MsgResult::Yes && text == request.text, "message box: text and answer", text);
  Expect(noIsDefault, "message box: second button is the default");
}

// showMs sets how long the shown window is pumped. Zero or less means 200 ms.
void CheckWindow(int showMs) {
  kw::win::WinPlatform services;
  kw::Platform platform = services.AsPlatform();
  kw::TForm1 form(platform);
  kw::win::WizardWindow window(form);
  // Made (hidden) before the model changes, so that the changes below reach
  // a window that exists.
  Expect(window.Prepare(GetModuleHandleA(nullptr)) && window.MainWindow() != nullptr, "window: created");
  // The dialogs are tied to this window for the whole check and untied again at the end.
  services.dialogs.SetWindow(&window);

  // A picture page as the wizard shows it.
  form.Image1.SetPicture(WriteBitmap());
  form.Panel1.SetVisible(true);
  form.Label1.SetText("Welcome to the Check Setup Wizard");
  form.Label2.SetText("This page only checks the window.\r\nSecond line.");
  form.ComboLng.SetItems({"English", "German"});
  form.ComboLng.SetItemIndex(0);
  form.ComboLng.SetVisible(true);
  form.CheckLaunchFile.SetText("&Launch");
  form.CheckLaunchFile.SetVisible(true);
  form.RadioGroup1.SetItems({"First", "Second"});
  form.RadioGroup1.SetItemIndex(1);
  form.Form.SetText("Check Setup");
  int activations = 0;
  form.onActivate = [&] { ++activations; };
  window.Show();
  // Pumping delivers the activation and paint messages that Show queued. The activations counter
  // depends on this.
  Pump(services.dialogs, showMs > 0 ? showMs : 200);

  Expect(activations >= 1, "window: shown window is activated");
  Expect(TextOf(WindowOf(form, form.Label1)) == "Welcome to the Check Setup Wizard", "window: label text");
  Expect(TextOf(FindWindowA("TForm1", nullptr)) == "Check Setup", "window: caption");
  RECT client;
  GetClientRect(FindWindowA("TForm1", nullptr), &client);
  Expect(client.right == 500 && client.bottom == 362, "window: client area 500 x 362");
  const LOGFONTA title = FontOf(WindowOf(form, form.Label1));
  const LOGFONTA body = FontOf(WindowOf(form, form.Label2));
  // lfHeight is negative for a character height, so comparing the negated values checks that the
  // title font is larger than the body font.
  Expect(title.lfWeight >= FW_BOLD && body.lfWeight < FW_BOLD && -title.lfHeight > -body.lfHeight &&
             std::string(body.lfFaceName) == "Tahoma",
         "window: fonts", std::string(body.lfFaceName) + " " + std::to_string(body.lfHeight) + "/" +
                              std::to_string(title.lfHeight));
  Expect(SendMessageA(WindowOf(form, form.ComboLng), CB_GETCOUNT, 0, 0) == 2 &&
             SendMessageA(WindowOf(form, form.ComboLng), CB_GETCURSEL, 0, 0) == 0,
         "window: list items and selection");

  char name[64] = "";
  // The model name is stored as a global atom in a window property. GetPropA returns it inside a
  // HANDLE, so it is narrowed back to an ATOM.
  const auto atom = static_cast<ATOM>(
      reinterpret_cast<ULONG_PTR>(GetPropA(WindowOf(form, form.BtnNext), kw::win::kControlNameProperty)));
  GlobalGetAtomNameA(atom, name, sizeof name);
  Expect(std::string(name) == "BtnNext", "window: controls carry their model names", name);

  // The user's actions reach the model.
  int clicks = 0;
  form.CheckLaunchFile.onClick = [&] { ++clicks; };
  // BM_CLICK is sent, not posted, so the check box has toggled and onClick has run by the time
  // SendMessageA returns.
  SendMessageA(WindowOf(form, form.CheckLaunchFile), BM_CLICK, 0, 0);
  Expect(form.CheckLaunchFile.Checked() && clicks == 1, "window: check box click reaches the model");
  // A change made in the model does not fire onClick, so clicks must still be 1 after it.
  form.CheckLaunchFile.SetChecked(false);
  Expect(SendMessageA(WindowOf(form, form.CheckLaunchFile), BM_GETCHECK, 0, 0) == BST_UNCHECKED && clicks == 1,
         "window: model check state reaches the box without a click");

  HWND combo = WindowOf(form, form.ComboLng);
  int changes = 0;
  form.ComboLng.onClick = [&] { ++changes; };
  // CB_SETCURSEL does not send CBN_SELCHANGE, so the next line sends that notification to the
  // parent by hand.
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  Expect(form.ComboLng.ItemIndex() == 1 && form.ComboLng.Text() == "German" && changes == 1,
         "window: list selection reaches the model");

  // The controls of a page are made when the page is first shown, from
  // what the model holds by then, and take their place in the tab order.
  Expect(WindowOf(form, form.Edit1) == nullptr && WindowOf(form, form.BtnBack) == nullptr,
         "window: controls not shown yet are not made");
  // These model changes happen while their pages are hidden. The Expect below shows the new
  // windows pick them up when they are made.
  form.Edit1.SetText("C:\\Before shown");
  form.EUser.SetEnabled(false);
  form.Panel2.SetVisible(true);
  for (kw::Control* page : {&form.P1, &form.P3, &form.P4, &form.P6}) page->SetVisible(true);
  Expect(TextOf(WindowOf(form, form.Edit1)) == "C:\\Before shown" && !IsWindowEnabled(WindowOf(form, form.EUser)),
         "window: a control made when first shown has the model's state", TextOf(WindowOf(form, form.Edit1)));
  form.EUser.SetEnabled(true);
  form.BtnBack.SetVisible(true);
  // GW_HWNDNEXT gives the next sibling in z-order, which is the order dialog-style Tab navigation
  // follows.
  Expect(GetWindow(WindowOf(form, form.BtnBack), GW_HWNDNEXT) == WindowOf(form, form.BtnNext),
         "window: a button made later comes before Next in the tab order");

  // Setting the edit's text through its window stands in for typing.
  SendMessageA(WindowOf(form, form.Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\Typed"));
  Expect(form.Edit1.Text() == "C:\\Typed", "window: typed text reaches the model", form.Edit1.Text());
  form.Edit1.SetText("C:\\From model");
  Expect(TextOf(WindowOf(form, form.Edit1)) == "C:\\From model", "window: model text reaches the edit");

  form.RichEdit1.SetText("{\\rtf1\\ansi Licence \\b terms\\b0  apply.\\par}");
  const std::string shown = TextOf(WindowOf(form, form.RichEdit1));
  // rfind(..., 0) == 0 is a starts-with test, so any trailing text after the sentence is allowed.
  Expect(shown.rfind("Licence terms apply.", 0) == 0, "window: rich text shown as text", shown);
  form.Memo1.SetText("one\ntwo");
  Expect(TextOf(WindowOf(form, form.Memo1)) == "one\r\ntwo", "window: memo lines", TextOf(WindowOf(form, form.Memo1)));

  // Enter in the folder, program-group or language field acts as Next; elsewhere it does not.
  int nexts = 0;
  form.BtnNext.onClick = [&] { ++nexts; };
  // The key presses are posted, so each one needs a Pump before it takes effect. Enter in Edit1
  // should count and Enter in EUser should not, which gives nexts == 1.
  PostMessageA(WindowOf(form, form.Edit1), WM_KEYDOWN, VK_RETURN, 0);
  Pump(services.dialogs, 50);
  PostMessageA(WindowOf(form, form.EUser), WM_KEYDOWN, VK_RETURN, 0);
  Pump(services.dialogs, 50);
  Expect(nexts == 1, "window: Enter in the folder field clicks Next", std::to_string(nexts));
  form.BtnNext.SetEnabled(false);
  PostMessageA(WindowOf(form, form.ComboLng), WM_KEYDOWN, VK_RETURN, 0);
  Pump(services.dialogs, 50);
  Expect(nexts == 1 && !IsWindowEnabled(WindowOf(form, form.BtnNext)), "window: Enter does not click a disabled Next");
  form.BtnNext.SetEnabled(true);

  // The log's list is never shown: it stays in the model alone.
  for (int i = 0; i < 3; ++i) form.LogList.AddItem("line " + std::to_string(i));
  Expect(WindowOf(form, form.LogList) == nullptr && form.LogList.Items().size() == 3,
         "window: the log list is kept without a window");

  // Closing asks the form first.
  int asked = 0;
  // The first query gives 1 > 1, which is false, and so refuses to close. The second gives 2 > 1
  // and allows it.
  form.closeQuery = [&] { return ++asked > 1; };
  PostMessageA(FindWindowA("TForm1", nullptr), WM_CLOSE, 0, 0);
  Pump(services.dialogs, 100);
  Expect(asked == 1 && IsWindow(FindWindowA("TForm1", nullptr)), "window: refused close keeps the window");
  PostMessageA(FindWindowA("TForm1", nullptr), WM_CLOSE, 0, 0);
  // A close that is accepted makes RunMessageLoop return no code. An exit code is returned only
  // for a ProcessExit, as the next check shows.
  Expect(!window.RunMessageLoop().has_value() && asked == 2 && FindWindowA("TForm1", nullptr) == nullptr,
         "window: accepted close ends the loop");
  services.dialogs.SetWindow(nullptr);
}

// The Next handler pumps messages inside itself, and the Cancel click it posted throws from inside
// that inner pump. The exception must unwind out of both handlers.
void CheckExitFromHandlers() {
  // An exit raised in a handler run by a nested pump (a click during the
  // installation) unwinds the outer handler too and ends the loop with its code.
  kw::win::WinPlatform services;
  kw::Platform platform = services.AsPlatform();
  kw::TForm1 form(platform);
  kw::win::WizardWindow window(form);
  window.Prepare(GetModuleHandleA(nullptr));
  services.dialogs.SetWindow(&window);
  window.Show();
  // Starts true. It is set false only if the Next handler finishes its inner pump without the
  // exception.
  bool outerUnwound = true;
  form.BtnCancel.onClick = [] { throw kw::ProcessExit{9}; };
  form.BtnNext.onClick = [&] {
    // Posting the Cancel click only queues it. The nested ProcessMessages calls deliver it, for up
    // to 50 rounds of about 10 ms.
    PostMessageA(WindowOf(form, form.BtnCancel), BM_CLICK, 0, 0);
    for (int i = 0; i < 50; ++i) {
      form.os.dialogs.ProcessMessages();
      Sleep(10);
    }
    outerUnwound = false;  // not reached when the exit unwinds
  };
  // The Next click is posted before the loop starts. RunMessageLoop delivers it, and it should
  // return the 9 carried by ProcessExit.
  PostMessageA(WindowOf(form, form.BtnNext), BM_CLICK, 0, 0);
  const std::optional<int> code = window.RunMessageLoop();
  Expect(code == 9 && outerUnwound, "window: exit from a nested handler ends the loop",
         "code " + std::to_string(code.value_or(-1)));
  services.dialogs.SetWindow(nullptr);
}

}  // namespace kwcheck
