// The setup window: creation of the real controls and the messages that come
// back from them.
#include "main/wizard_window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <cstring>

#include "main/page_pictures.h"
#include "main/program_start.h"
#include "platform/win32/window_system.h"

namespace kw::win {

namespace {

constexpr const char* kWindowClass = "TForm1";
constexpr const char* kPanelClass = "KWPanel";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr int kHeaderBand = 58;  // white band at the top of the inner pages
constexpr int kFirstControlId = 100;
constexpr int kFirstRadioId = 0x2000;
constexpr int kDropDownExtra = 200;  // list height of a drop-down below its edit

int ControlId(size_t index) { return kFirstControlId + static_cast<int>(index); }
int RadioId(size_t index, size_t item) { return kFirstRadioId + static_cast<int>(index * 16 + item); }

std::string WindowText(HWND hwnd) {
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool IsContainer(ControlKind kind) {
  return kind == ControlKind::Panel || kind == ControlKind::GroupBox || kind == ControlKind::RadioGroup;
}

}  // namespace

WizardWindow::WizardWindow(TForm1& form) : form_(form) {
  const auto& all = form_.AllControls();
  entries_.resize(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    entries_[i].control = all[i];
    indexOf_[all[i]] = i;
  }
}

WizardWindow::~WizardWindow() {
  form_.SetView(nullptr);
  if (window_ != nullptr && ::IsWindow(window_)) {
    ::SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  for (ATOM atom : nameAtoms_) ::GlobalDeleteAtom(atom);
}

void WizardWindow::TagWithName(HWND hwnd, const std::string& name) {
  // Test tools in other processes find a control by its model name: the
  // name is a global atom kept as a window property.
  const ATOM atom = ::GlobalAddAtomA(name.c_str());
  if (atom == 0) return;
  nameAtoms_.push_back(atom);
  ::SetPropA(hwnd, kControlNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(atom)));
}

bool WizardWindow::RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(1));
  // A second window of the same program finds the classes registered.
  const auto registered = [&] {
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  };
  wc.lpszClassName = kWindowClass;
  if (!registered()) return false;
  wc.hIcon = nullptr;
  wc.lpszClassName = kPanelClass;
  return registered();
}

bool WizardWindow::Prepare(HINSTANCE instance) {
  instance_ = instance;
  return instance != nullptr;
}

HWND WizardWindow::MainWindow() {
  Create();
  return window_;
}

bool WizardWindow::Create() {
  if (creationTried_) return window_ != nullptr;
  creationTried_ = true;
  // Nothing of the window system is touched before: the first cursor loaded
  // starts the display driver.
  PrepareWindowSystem();
  if (!RegisterClasses(instance_)) return false;

  const Rect& bounds = form_.Form.Bounds();
  RECT frame{0, 0, bounds.width, bounds.height};
  ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT area;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  window_ = ::CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, form_.Form.Text().c_str(), kWindowStyle,
                              area.left + (area.right - area.left - width) / 2,
                              area.top + (area.bottom - area.top - height) / 2, width, height, nullptr, nullptr,
                              instance_, this);
  if (window_ == nullptr) return false;
  entries_[0].hwnd = window_;
  entries_[0].created = true;
  TagWithName(window_, form_.Form.Name());
  ApplyFont(entries_[0]);
  CreateShownControls();
  form_.SetView(this);
  return true;
}

bool WizardWindow::Shown(size_t index) const {
  const Control& c = *entries_[index].control;
  // Pictures are painted by their panel, which needs them loaded.
  if (c.Kind() == ControlKind::Image) return true;
  for (const Control* at = &c; at != nullptr && at != &form_.Form; at = at->Parent()) {
    if (!at->Visible()) return false;
  }
  return true;
}

void WizardWindow::CreateShownControls() {
  // Parents come before their children in the form's list.
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (!entries_[i].created && Shown(i)) CreateControl(i);
  }
}

void WizardWindow::LoadRichEditOnce() {
  if (richEditTried_) return;
  richEditTried_ = true;
  // Rich edit boxes and the shell (links in the texts) use OLE; the
  // rich-edit class comes from the system folder only.
  StartOle();
  richEdit_ = LoadRichEdit();
}

void WizardWindow::PlaceInTabOrder(size_t index) {
  // Creation order was tab order when every control was made at once; a
  // control made later goes where the form's list puts it among the
  // siblings that exist.
  const HWND parent = ParentWindow(*entries_[index].control);
  const auto sibling = [&](size_t j) {
    return entries_[j].hwnd != nullptr && entries_[j].hwnd != window_ && ParentWindow(*entries_[j].control) == parent;
  };
  HWND after = HWND_BOTTOM;
  for (size_t j = index; j-- > 1;) {
    if (sibling(j)) {
      after = entries_[j].hwnd;
      break;
    }
  }
  if (after == HWND_BOTTOM) {
    for (size_t j = index + 1; j < entries_.size(); ++j) {
      if (!sibling(j)) continue;
      const HWND before = ::GetWindow(entries_[j].hwnd, GW_HWNDPREV);
      after = before != nullptr ? before : HWND_TOP;
      break;
    }
  }
  ::SetWindowPos(entries_[index].hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND WizardWindow::ParentWindow(const Control& control) const {
  if (control.Parent() == nullptr) return window_;
  const auto it = indexOf_.find(control.Parent());
  if (it == indexOf_.end() || entries_[it->second].hwnd == nullptr) return window_;
  return entries_[it->second].hwnd;
}

void WizardWindow::CreateControl(size_t index) {
  Entry& entry = entries_[index];
  entry.created = true;
  Control& c = *entry.control;
  const Rect& b = c.Bounds();
  const HWND parent = ParentWindow(c);
  const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(index)));
  const DWORD visible = c.Visible() ? WS_VISIBLE : 0;
  const DWORD base = WS_CHILD | visible | (c.Enabled() ? 0 : WS_DISABLED);
  auto make = [&](DWORD exStyle, const char* cls, DWORD style, int height) {
    return ::CreateWindowExA(exStyle, cls, "", base | style, b.x, b.y, b.width, height, parent, id, instance_, this);
  };

  switch (c.Kind()) {
    case ControlKind::Image:
      // Drawn by its parent panel: a window on top would hide the texts.
      LoadPicture(entry);
      return;
    case ControlKind::Panel:
      entry.hwnd = make(WS_EX_CONTROLPARENT, kPanelClass, 0, b.height);
      break;
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
      entry.hwnd = make(WS_EX_CONTROLPARENT, kPanelClass, 0, b.height);
      entry.frame = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, b.width, b.height,
                                      entry.hwnd, nullptr, instance_, nullptr);
      if (c.Kind() == ControlKind::RadioGroup) {
        const size_t count = c.Items().size() < 2 ? 2 : c.Items().size();
        const int step = (b.height - 20) / static_cast<int>(count);
        for (size_t i = 0; i < count; ++i) {
          const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
          entry.radios.push_back(::CreateWindowExA(
              0, "BUTTON", "", style, 8, 16 + static_cast<int>(i) * step, b.width - 16, 17, entry.hwnd,
              reinterpret_cast<HMENU>(static_cast<INT_PTR>(RadioId(index, i))), instance_, nullptr));
        }
      }
      break;
    case ControlKind::Bevel:
      entry.hwnd = make(0, "STATIC", SS_ETCHEDHORZ, b.height);
      break;
    case ControlKind::Label:
      entry.hwnd = make(0, "STATIC", SS_LEFT, b.height);
      break;
    case ControlKind::Button:
      entry.hwnd = make(0, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON, b.height);
      break;
    case ControlKind::CheckBox:
      entry.hwnd = make(0, "BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, b.height);
      break;
    case ControlKind::Edit:
      entry.hwnd = make(WS_EX_CLIENTEDGE, "EDIT", WS_TABSTOP | ES_AUTOHSCROLL, b.height);
      break;
    case ControlKind::Memo:
      entry.hwnd = make(WS_EX_CLIENTEDGE, "EDIT", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                        b.height);
      break;
    case ControlKind::ComboBox:
      entry.hwnd =
          make(0, "COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, b.height + kDropDownExtra);
      break;
    case ControlKind::ComboList:
      entry.hwnd = make(0, "COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, b.height + kDropDownExtra);
      break;
    case ControlKind::RichEdit: {
      LoadRichEditOnce();
      const DWORD style = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
      entry.hwnd = make(WS_EX_CLIENTEDGE, richEdit_ ? "RichEdit20A" : "EDIT", style, b.height);
      if (entry.hwnd != nullptr && richEdit_) {
        // Web addresses in the text are links that open when clicked.
        ::SendMessageA(entry.hwnd, EM_AUTOURLDETECT, TRUE, 0);
        const LRESULT mask = ::SendMessageA(entry.hwnd, EM_GETEVENTMASK, 0, 0);
        ::SendMessageA(entry.hwnd, EM_SETEVENTMASK, 0, mask | ENM_LINK);
      }
      break;
    }
    case ControlKind::ProgressBar:
      entry.hwnd = make(0, PROGRESS_CLASSA, 0, b.height);
      ::SendMessageA(entry.hwnd, PBM_SETRANGE32, 0, 100);
      break;
    case ControlKind::ListBox:
      // A list that only holds strings: never shown.
      entry.hwnd = ::CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0, parent, id,
                                     instance_, nullptr);
      break;
    case ControlKind::Window:
      return;
  }
  if (entry.hwnd == nullptr) return;
  PlaceInTabOrder(index);
  TagWithName(entry.hwnd, c.Name());
  for (size_t i = 0; i < entry.radios.size(); ++i) TagWithName(entry.radios[i], c.Name() + "." + std::to_string(i));

  updating_ = true;
  ApplyFont(entry);
  ApplyText(entry);
  ApplyItems(entry);
  if (c.Kind() == ControlKind::CheckBox) Apply(entry, ControlProperty::Checked);
  if (c.Kind() == ControlKind::ProgressBar) Apply(entry, ControlProperty::Position);
  updating_ = false;
}

bool WizardWindow::Show() {
  if (!Create()) return false;
  // The form's first activation shows its first page; it comes before the
  // window is shown, so that the window appears with that page in place
  // (and without a window manager the window may never be activated).
  if (!activated_) {
    activated_ = true;
    Guard([&] {
      if (form_.onActivate) form_.onActivate();
    });
  }
  if (pendingExit_) return true;
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  ::SetForegroundWindow(window_);
  // The focus the first page asked for (the activation may have given it).
  if (lastFocus_ != nullptr && ::IsChild(window_, lastFocus_) && ::GetFocus() != lastFocus_) ::SetFocus(lastFocus_);
  return true;
}

std::optional<int> WizardWindow::RunMessageLoop() {
  MSG message;
  for (;;) {
    // Background work (the payload's check) takes the time in which no
    // message waits, a slice at a time.
    bool working = true;
    while (working && !::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      Guard([&] { working = form_.DoBackgroundWork(); });
      if (pendingExit_) working = false;
    }
    if (::GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    if (PreTranslate(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return pendingExit_ ? pendingExit_ : exitCode_;
}

template <typename F>
void WizardWindow::Guard(F&& handler) {
  try {
    handler();
  } catch (const ProcessExit& exit) {
    // Exceptions must not cross the system's frames of the window procedure:
    // remember the exit, end the loop, and let nested loops re-raise it.
    pendingExit_ = exit.code;
    exitCode_ = exit.code;
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    ::PostQuitMessage(exit.code);
  }
}

void WizardWindow::RaisePendingExit() {
  if (!pendingExit_) return;
  const int code = *pendingExit_;
  pendingExit_.reset();
  throw ProcessExit{code};
}

bool WizardWindow::PreTranslate(MSG& message) {
  if (window_ == nullptr || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    // Enter in the language list, the folder or the program group acts as Next.
    for (HWND h = message.hwnd; h != nullptr && h != window_; h = ::GetParent(h)) {
      Entry* entry = FindByWindow(h);
      if (entry == nullptr) continue;
      const Control* c = entry->control;
      if (c == &form_.ComboLng || c == &form_.Edit1 || c == &form_.ComboBox1) {
        Guard([&] { form_.BtnNext.Click(); });
        return true;
      }
      break;
    }
  }
  return ::IsDialogMessageA(window_, &message) != 0;
}

WizardWindow::Entry* WizardWindow::Find(const Control& control) {
  const auto it = indexOf_.find(&control);
  return it == indexOf_.end() ? nullptr : &entries_[it->second];
}

WizardWindow::Entry* WizardWindow::FindByWindow(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  for (Entry& entry : entries_) {
    if (entry.hwnd == hwnd) return &entry;
    for (HWND radio : entry.radios) {
      if (radio == hwnd) return &entry;
    }
  }
  return nullptr;
}

LRESULT CALLBACK WizardWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WizardWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcA(hwnd, message, wParam, lParam);
  return self->Handle(hwnd, message, wParam, lParam);
}

LRESULT WizardWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool isMain = hwnd == window_;
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0) {
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      } else if (LOWORD(wParam) == IDCANCEL) {
        // Esc, as the dialog manager reports it, is Cancel.
        Guard([&] { form_.BtnCancel.Click(); });
      }
      return 0;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == EN_LINK) {
        OpenLink(*reinterpret_cast<ENLINK*>(lParam));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (auto brush = ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
        return *brush;
      }
      break;
    case WM_NEXTDLGCTL:
      // Multi-line boxes (the licence, the summary) hand Tab on to their
      // parent as they would in a dialog: the focus moves in the window's
      // tab order, whichever panel the box sits in.
      MoveFocus(wParam, lParam);
      return 0;
    case WM_ERASEBKGND:
      if (PaintBackground(hwnd, reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_ACTIVATE:
      if (!isMain) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        lastFocus_ = ::GetFocus();
      } else if (!::IsWindowVisible(hwnd)) {
        // A dialog of the start-up (the data archive's) hands the activation
        // back to its owner, the window not shown yet: that is not the form's
        // first activation, which would show the pages before start-up ends.
        break;
      } else {
        // Back to the control that had the focus, as a dialog does.
        if (lastFocus_ != nullptr && ::IsChild(window_, lastFocus_)) {
          ::SetFocus(lastFocus_);
        } else {
          ::DefWindowProcA(hwnd, message, wParam, lParam);
        }
        activated_ = true;
        Guard([&] {
          if (form_.onActivate) form_.onActivate();
        });
      }
      return 0;
    case WM_CLOSE:
      if (!isMain) break;
      // Closing is the form's decision; Close() hides Form when it agrees.
      Guard([&] { form_.Close(); });
      return 0;
    case WM_DESTROY:
      if (!isMain) break;
      window_ = nullptr;
      ::PostQuitMessage(pendingExit_.value_or(exitCode_.value_or(0)));
      return 0;
    default:
      break;
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

void WizardWindow::OnCommand(WORD id, WORD code, HWND from) {
  if (updating_) return;
  Entry* entry = FindByWindow(from);
  if (entry == nullptr) return;
  Control& c = *entry->control;
  const auto click = [&] {
    Guard([&] {
      if (c.onClick) c.onClick();
    });
  };
  switch (c.Kind()) {
    case ControlKind::Button:
      if (code == BN_CLICKED) click();
      break;
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) {
        c.TakeUserChecked(::SendMessageA(from, BM_GETCHECK, 0, 0) == BST_CHECKED);
        click();
      }
      break;
    case ControlKind::RadioGroup:
      if (code == BN_CLICKED) {
        const int item = id - RadioId(indexOf_[&c], 0);
        if (item != c.ItemIndex()) {
          c.TakeUserItemIndex(item);
          click();
        }
      }
      break;
    case ControlKind::Edit:
      if (code == EN_CHANGE) {
        c.TakeUserText(WindowText(from));
        click();
      }
      break;
    case ControlKind::ComboBox:
    case ControlKind::ComboList:
      if (code == CBN_SELCHANGE) {
        c.TakeUserItemIndex(static_cast<int>(::SendMessageA(from, CB_GETCURSEL, 0, 0)));
        click();
      } else if (code == CBN_EDITCHANGE) {
        c.TakeUserItemIndex(-1);
        c.TakeUserText(WindowText(from));
        click();
      }
      break;
    default:
      break;
  }
}

std::optional<LRESULT> WizardWindow::ControlColor(HDC dc, HWND child) {
  const Entry* entry = FindByWindow(child);
  if (entry == nullptr) entry = FindByWindow(::GetParent(child));  // group frames
  if (entry == nullptr) return std::nullopt;
  const Control& c = *entry->control;
  if (c.Parent() == &form_.Panel2 && c.Kind() == ControlKind::Label) {
    // The titles of the header band lie over its picture.
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  if (c.Parent() == &form_.Panel1) {
    // The text column of the picture pages is white.
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
  }
  return std::nullopt;
}

void WizardWindow::OpenLink(const ENLINK& link) {
  if (link.msg != WM_LBUTTONDOWN || link.chrg.cpMax <= link.chrg.cpMin) return;
  std::string text(static_cast<size_t>(link.chrg.cpMax - link.chrg.cpMin) + 2, '\0');
  TEXTRANGEA range{link.chrg, text.data()};
  ::SendMessageA(link.nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  text.resize(std::strlen(text.c_str()));
  static const auto execute = SystemFunction<decltype(&::ShellExecuteExA)>("shell32.dll", "ShellExecuteExA");
  if (execute == nullptr) return;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = window_;
  info.lpFile = text.c_str();
  info.nShow = SW_SHOWNORMAL;
  execute(&info);
}

bool WizardWindow::PaintBackground(HWND hwnd, HDC dc) {
  Entry* panel = FindByWindow(hwnd);
  if (panel == nullptr || !IsContainer(panel->control->Kind())) return false;
  RECT client;
  ::GetClientRect(hwnd, &client);
  const HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  if (panel->control == &form_.Panel1 || panel->control->Parent() == &form_.Panel1) {
    ::FillRect(dc, &client, white);
  } else {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  }
  if (panel->control == &form_.Panel2) {
    RECT band{0, 0, client.right, kHeaderBand};
    ::FillRect(dc, &band, white);
    RECT line{0, kHeaderBand, client.right, kHeaderBand + 2};
    ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  }
  // Pictures of the images that belong to this panel, stretched to their bounds.
  for (Entry& entry : entries_) {
    const Control& c = *entry.control;
    if (c.Kind() != ControlKind::Image || c.Parent() != panel->control || !c.Visible()) continue;
    const Rect& b = c.Bounds();
    if (!entry.picture) {
      if (const PictureDrawing draw = OwnPicture(form_, c)) draw(dc, RECT{b.x, b.y, b.x + b.width, b.y + b.height});
      continue;
    }
    HDC memory = ::CreateCompatibleDC(dc);
    const HGDIOBJ old = ::SelectObject(memory, entry.picture.Get());
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, b.x, b.y, b.width, b.height, memory, 0, 0, entry.pictureSize.cx, entry.pictureSize.cy, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  return true;
}

}  // namespace kw::win
