// Message boxes, the overwrite question and message pumping.
#include <algorithm>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/window_system.h"

namespace kw::win {

namespace {

constexpr const char* kOverwriteCaption = "Warning";
constexpr const char* kOverwriteButtons[] = {"&Yes", "&No", "N&o to All", "Yes to &All"};

// Button ids of the overwrite question; the text has the id of a message
// box's text so that the same tools read both.
constexpr WORD kIdNoToAll = 9;
constexpr WORD kIdYesToAll = 10;
constexpr WORD kOverwriteIds[] = {IDYES, IDNO, kIdNoToAll, kIdYesToAll};
constexpr WORD kIdText = 0xFFFF;
constexpr WORD kIdIcon = 20;
constexpr INT_PTR kResultClosed = 0x100;

UINT ButtonFlags(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return MB_OK;
    case MsgButtons::OkCancel: return MB_OKCANCEL;
    case MsgButtons::YesNo: return MB_YESNO;
    case MsgButtons::YesNoCancel: return MB_YESNOCANCEL;
    case MsgButtons::AbortRetryIgnore: return MB_ABORTRETRYIGNORE;
    case MsgButtons::RetryCancel: return MB_RETRYCANCEL;
  }
  return MB_OK;
}

UINT IconFlags(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None: return 0;
    case MsgIcon::Error: return MB_ICONERROR;
    case MsgIcon::Warning: return MB_ICONWARNING;
    case MsgIcon::Question: return MB_ICONQUESTION;
    case MsgIcon::Information: return MB_ICONINFORMATION;
  }
  return 0;
}

UINT DefaultButtonFlag(int button) {
  switch (button) {
    case 2: return MB_DEFBUTTON2;
    case 3: return MB_DEFBUTTON3;
    case 4: return MB_DEFBUTTON4;
    default: return MB_DEFBUTTON1;
  }
}

MsgResult ToResult(int id) {
  switch (id) {
    case IDOK: return MsgResult::Ok;
    case IDCANCEL: return MsgResult::Cancel;
    case IDABORT: return MsgResult::Abort;
    case IDRETRY: return MsgResult::Retry;
    case IDIGNORE: return MsgResult::Ignore;
    case IDYES: return MsgResult::Yes;
    case IDNO: return MsgResult::No;
    default: return MsgResult::None;
  }
}

// ---------------------------------------------------------------- the overwrite question

// An in-memory dialog template: the header and five items without texts;
// texts, sizes and places are set when the dialog starts, in pixels.
class DialogTemplate {
 public:
  void Header(DWORD style, WORD items) {
    Dword(style);
    Dword(0);  // extended style
    Word(items);
    for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy: set later
    Word(0);                              // no menu
    Word(0);                              // standard dialog class
    Word(0);                              // empty title
    Word(8);                              // font size with DS_SETFONT
    Text(L"MS Shell Dlg");
  }

  void Item(DWORD style, WORD id, WORD classAtom) {
    Align();
    Dword(style);
    Dword(0);
    for (int i = 0; i < 4; ++i) Word(0);
    Word(id);
    Word(0xFFFF);
    Word(classAtom);
    Word(0);  // empty title
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const wchar_t* text) {
    for (; *text != 0; ++text) Word(static_cast<WORD>(*text));
    Word(0);
  }
  void Align() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

struct OverwriteDialog {
  std::string text;
};

SIZE TextExtent(HWND control, const std::string& text, int maxWidth, UINT flags) {
  HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT r{0, 0, maxWidth, 0};
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void LayOutOverwrite(HWND dialog, const OverwriteDialog& data) {
  constexpr int kMargin = 11, kIconSize = 32, kGap = 10, kButtonHeight = 23, kButtonGap = 6,
                kMaxTextWidth = 420, kMinButtonWidth = 75;
  ::SetWindowTextA(dialog, kOverwriteCaption);
  const HWND text = ::GetDlgItem(dialog, kIdText);
  ::SetWindowTextA(text, data.text.c_str());
  const SIZE textSize = TextExtent(text, data.text, kMaxTextWidth, DT_WORDBREAK | DT_NOPREFIX);

  int rowWidth = 0;
  int widths[4];
  for (int i = 0; i < 4; ++i) {
    const HWND button = ::GetDlgItem(dialog, kOverwriteIds[i]);
    ::SetWindowTextA(button, kOverwriteButtons[i]);
    widths[i] = std::max<int>(kMinButtonWidth, TextExtent(button, kOverwriteButtons[i], 1000, 0).cx + 16);
    rowWidth += widths[i] + (i > 0 ? kButtonGap : 0);
  }

  const int contentHeight = std::max<int>(kIconSize, textSize.cy);
  const int clientWidth = std::max<int>(kMargin + kIconSize + kGap + textSize.cx, rowWidth) + 2 * kMargin;
  const int clientHeight = kMargin + contentHeight + 2 * kGap + kButtonHeight + kMargin;

  const HWND icon = ::GetDlgItem(dialog, kIdIcon);
  ::SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_WARNING)), 0);
  ::MoveWindow(icon, kMargin, kMargin, kIconSize, kIconSize, FALSE);
  ::MoveWindow(text, kMargin + kIconSize + kGap, kMargin + (contentHeight - textSize.cy) / 2, textSize.cx,
               textSize.cy, FALSE);
  int x = (clientWidth - rowWidth) / 2;
  const int y = kMargin + contentHeight + 2 * kGap;
  for (int i = 0; i < 4; ++i) {
    ::MoveWindow(::GetDlgItem(dialog, kOverwriteIds[i]), x, y, widths[i], kButtonHeight, FALSE);
    x += widths[i] + kButtonGap;
  }

  // Outer size from the client size; centred over the owner, else the screen.
  RECT frame{0, 0, clientWidth, clientHeight};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongA(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT area;
  const HWND owner = ::GetWindow(dialog, GW_OWNER);
  if (owner == nullptr || !::IsWindowVisible(owner) || !::GetWindowRect(owner, &area)) {
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  ::MoveWindow(dialog, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height, FALSE);
}

INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      LayOutOverwrite(dialog, *reinterpret_cast<const OverwriteDialog*>(lParam));
      ::SendMessageA(dialog, DM_SETDEFID, IDYES, 0);
      ::SetFocus(::GetDlgItem(dialog, IDYES));
      ::MessageBeep(MB_ICONWARNING);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
        case kIdNoToAll:
        case kIdYesToAll: ::EndDialog(dialog, LOWORD(wParam)); return TRUE;
        case IDCANCEL: ::EndDialog(dialog, IDNO); return TRUE;  // Esc answers No
        default: return FALSE;
      }
    case WM_CLOSE:  // the close box or Alt+F4
      ::EndDialog(dialog, kResultClosed);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND WinDialogs::Owner() const {
  if (window_ == nullptr) return nullptr;
  const HWND main = window_->MainWindow();
  return main != nullptr && ::IsWindow(main) ? main : nullptr;
}

MsgResult WinDialogs::ShowMessage(const MessageRequest& request) {
  PrepareWindowSystem();
  const HWND owner = request.ownedByWindow ? Owner() : nullptr;
  const UINT flags = ButtonFlags(request.buttons) | IconFlags(request.icon) |
                     DefaultButtonFlag(request.defaultButton) | (owner == nullptr ? MB_TASKMODAL : 0);
  // A box without a caption of its own gets the system's default title.
  const char* caption = request.caption.empty() ? nullptr : request.caption.c_str();
  const int id = ::MessageBoxA(owner, request.text.c_str(), caption, flags);
  if (window_ != nullptr) window_->RaisePendingExit();
  return ToResult(id);
}

OverwriteAnswer WinDialogs::AskOverwrite(const std::string& text) {
  PrepareWindowSystem();
  DialogTemplate dialog;
  dialog.Header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 6);
  dialog.Item(WS_CHILD | WS_VISIBLE | SS_ICON, kIdIcon, kStaticAtom);
  dialog.Item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kIdText, kStaticAtom);
  for (int i = 0; i < 4; ++i) {
    const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0), kOverwriteIds[i],
                kButtonAtom);
  }
  OverwriteDialog data{text};
  const INT_PTR answer = ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), dialog.Get(), Owner(),
                                                   OverwriteProc, reinterpret_cast<LPARAM>(&data));
  if (window_ != nullptr) window_->RaisePendingExit();
  switch (answer) {
    case IDYES: return OverwriteAnswer::Yes;
    case IDNO: return OverwriteAnswer::No;
    case kIdNoToAll: return OverwriteAnswer::NoToAll;
    case kIdYesToAll: return OverwriteAnswer::YesToAll;
    default: return OverwriteAnswer::Closed;
  }
}

void WinDialogs::ProcessMessages() {
  // The file stage pumps after every 2 KB block. Looking at the queue costs
  // a round trip to the window system each time; a person cannot tell a
  // pump every 10 ms from one every block, the copy can.
  const DWORD now = ::GetTickCount();
  if (pumpedOnce_ && now - lastPump_ < kPumpIntervalMs) {
    if (window_ != nullptr) window_->RaisePendingExit();
    return;
  }
  pumpedOnce_ = true;
  lastPump_ = now;
  // A process that has not loaded the window system (no window, no box, no
  // shell, no COM yet: a silent run) has no message queue to look at.
  if (::GetModuleHandleA("user32.dll") == nullptr) return;
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Leave it for the main loop.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (window_ != nullptr && window_->PreTranslate(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  if (window_ != nullptr) window_->RaisePendingExit();
}

}  // namespace kw::win
