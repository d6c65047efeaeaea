// kwdriver: drives the windows of a running setup from another process, for
// the end-to-end tests under Wine. Run `kwdriver --help` for the commands.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The usage text printed by `--help`, `-h` or a bad command line. The argument counts and exit
// codes it lists are the ones that main and the command functions below check and return, so a
// change on either side has to be made on the other as well.
constexpr const char* kHelp =
    "kwdriver COMMAND ARGS...: finds a top-level window by its exact title and\n"
    "reads or drives it. Message boxes and dialogs have the class #32770.\n"
    "\n"
    "  wait-dialog TITLE TIMEOUT_MS\n"
    "      waits for a visible #32770 window titled TITLE; prints the text of its\n"
    "      message (the static control with id 0xFFFF). Exit 0 found, 1 time-out.\n"
    "  wait-window TITLE TIMEOUT_MS\n"
    "      waits for any visible top-level window titled TITLE. Exit 0 / 1.\n"
    "  wait-gone TITLE TIMEOUT_MS\n"
    "      waits until no visible window has that title. Exit 0 / 1.\n"
    "  click TITLE CONTROL [TIMEOUT_MS]\n"
    "      presses a button, check box or radio item in the window TITLE (a\n"
    "      #32770 window first, else any window), waiting up to TIMEOUT_MS\n"
    "      (default 300000) for the window; an id that a button shares with another\n"
    "      control names the button. Exit 0 pressed, 1 no window, 2 no such\n"
    "      control, 3 control hidden or disabled (itself or a parent).\n"
    "  texts TITLE\n"
    "      lists the child controls, one per line, tab-separated: id (hex), class,\n"
    "      control name (\"-\" if none), state flags, text.\n"
    "  text TITLE CONTROL\n"
    "      prints the text of one control. Exit as click.\n"
    "  set-text TITLE CONTROL TEXT\n"
    "      replaces the text of an edit control or of the edit part of a combo\n"
    "      box or an extended one (the open dialog's file name, id 0x47C)\n"
    "      (as typing would: the window is told of the change). Exit as click.\n"
    "  controls TITLE\n"
    "      lists the named controls of the setup window that a person can see,\n"
    "      one per line, tab-separated: name, x, y, width, height (relative to the\n"
    "      parent's client area; the window itself: its client size), state flags\n"
    "      (enabled, checked, focused), text with backslash, tab, CR and LF written\n"
    "      as \\\\, \\t, \\r and \\n. Radio items are named NAME.0, NAME.1.\n"
    "  choose TITLE CONTROL INDEX\n"
    "      selects item INDEX (0-based) of a drop-down list or combo box, as a\n"
    "      click on the item would. Exit as click, 4 for an index out of range.\n"
    "  key TITLE KEY\n"
    "      presses a key in the focused control of the window: escape, enter, tab,\n"
    "      or alt+LETTER. Exit 0 / 1.\n"
    "  tabs TITLE COUNT\n"
    "      presses Tab COUNT times in the setup window, each time waiting up to\n"
    "      2 s for the focus to move, and prints the name of the control that has\n"
    "      the focus after each press, one per line (\"-\" for an unnamed one).\n"
    "  colors TITLE X Y WIDTH HEIGHT\n"
    "      reads the screen's pixels of that rectangle of the window's client\n"
    "      area and prints each colour and how many pixels have it: RRGGBB COUNT,\n"
    "      most frequent first. Exit 0 / 1.\n"
    "  close TITLE\n"
    "      asks the window to close (WM_CLOSE, like its close box). Exit 0 / 1.\n"
    "  list\n"
    "      lists the visible top-level windows: class and title.\n"
    "  hold FILE\n"
    "      opens FILE (made when missing) for writing and shares it with no one,\n"
    "      as a program that has it open does; then writes FILE.held and keeps\n"
    "      it open until the process is ended. Exit 1 when it cannot open it.\n"
    "\n"
    "CONTROL is a control id (decimal or 0x hex) or, in the setup window, the\n"
    "name of the control in the form (BtnNext, Edit1, CheckBox1; radio items are\n"
    "RadioGroup1.0 and RadioGroup1.1). Message boxes use the ids IDOK 1,\n"
    "IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7. The overwrite\n"
    "question (\"Warning\") has Yes 6, No 7, No to All 9, Yes to All 10.\n"
    "Allow ~0.5 s for a dialog to appear before driving it.\n"
    "Output is byte-exact: texts keep their CR LF, printed lines end with LF.\n"
    "Exit 2 also for a wrong command line.\n";

// The interval between checks in every wait loop. A wait therefore ends up to about 50 ms after
// its window appears or goes away.
constexpr DWORD kPollMs = 50;
// How long a window may take to answer a message, and how long a click waits
// for its window: guards against a hang only, minutes long, never a measure
// of how fast the window should be. A hung window is passed over at once
// (SMTO_ABORTIFHUNG).
constexpr UINT kMessageTimeoutMs = 60000;
// Five minutes. This is the default wait of `click` when no TIMEOUT_MS is given.
constexpr DWORD kClickWaitMs = 300000;

// The input and output of one EnumWindows pass. FindTopLevel fills `found` with the first matching
// window, and `found` stays null when no window matches.
struct FindRequest {
  std::string title;
  bool dialogOnly;
  HWND found;
};

// Skips hidden windows. Compares the whole title exactly, case included, and with `dialogOnly`
// also requires the #32770 class. Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM data) {
  auto* request = reinterpret_cast<FindRequest*>(data);
  if (!IsWindowVisible(hwnd)) return TRUE;
  // Titles longer than 511 characters are read cut short, so they can never equal a longer TITLE.
  char title[512] = "";
  char cls[64] = "";
  GetWindowTextA(hwnd, title, sizeof title);
  GetClassNameA(hwnd, cls, sizeof cls);
  if (request->title != title) return TRUE;
  if (request->dialogOnly && std::string(cls) != "#32770") return TRUE;
  request->found = hwnd;
  return FALSE;
}

// Returns null when no visible top-level window matches.
HWND FindWindowTitled(const std::string& title, bool dialogOnly) {
  FindRequest request{title, dialogOnly, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

// A dialog first, since a message box may share its title with the window.
HWND FindAny(const std::string& title) {
  HWND hwnd = FindWindowTitled(title, true);
  return hwnd != nullptr ? hwnd : FindWindowTitled(title, false);
}

// Calls `probe` until it returns a window or `timeoutMs` has passed. The probe runs once before
// the first time check, so a timeout of 0 still looks once. With 120 ms it looks at about 0, 50,
// 100 and 150 ms. Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
template <typename Probe>
HWND WaitFor(Probe probe, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND hwnd = probe()) return hwnd;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

// Asks for the length first and then for the text, each with a time limit, so a hung window yields
// "" instead of blocking the driver.
std::string TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length)) {
    return {};
  }
  // One extra byte for the terminator. If WM_GETTEXT fails, the buffer stays all zeros and the
  // result is "".
  std::vector<char> text(length + 1, '\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kMessageTimeoutMs, &got);
  // Built up to the first NUL, so the text stops at any embedded zero.
  return std::string(text.data());
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

// EnumChildWindows also visits grandchildren, so controls inside panels are found as well. The
// order of the list decides which control wins when ids or names repeat.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The model name the setup window gives its controls (a global atom kept
// as a window property), or "" for other windows.
std::string ControlName(HWND hwnd) {
  // GetPropA returns 0 when the property is missing. The handle value is read as an atom.
  const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "KWControlName")));
  char name[256] = "";
  if (atom == 0 || GlobalGetAtomNameA(atom, name, sizeof name) == 0) return {};
  return name;
}

// A control by id (all digits, or 0x hex) or by model name.
HWND FindControl(HWND parent, const std::string& which) {
  char* end = nullptr;
  // Base 0 accepts decimal, `0x` hex and, through the language rule, a leading 0 as octal, so
  // "010" means id 8. Any trailing letter, as in "BtnNext", makes the argument a name.
  const long id = std::strtol(which.c_str(), &end, 0);
  const bool byId = !which.empty() && end != nullptr && *end == '\0';
  // The first descendant that matches in enumeration order is returned.
  for (HWND child : Descendants(parent)) {
    if (byId ? GetDlgCtrlID(child) == id : ControlName(child) == which) return child;
  }
  return nullptr;
}

// For a click by id: the button with that id, when another control shares
// it (the open dialog's file list has IDOK's id too); else as FindControl.
HWND FindButton(HWND parent, const std::string& which) {
  char* end = nullptr;
  const long id = std::strtol(which.c_str(), &end, 0);
  if (!which.empty() && end != nullptr && *end == '\0') {
    for (HWND child : Descendants(parent)) {
      char cls[64] = "";
      GetClassNameA(child, cls, sizeof cls);
      if (GetDlgCtrlID(child) == id && lstrcmpiA(cls, "Button") == 0) return child;
    }
  }
  return FindControl(parent, which);
}

// Walks from the control up to, but not including, the top-level window. Any hidden or disabled
// window on the way makes the control unreachable, which maps to exit code 3.
bool Reachable(HWND control) {
  for (HWND h = control; h != nullptr && GetParent(h) != nullptr; h = GetParent(h)) {
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
  }
  return true;
}

// Text that is not a number gives 0, for example a timeout of 0 or a count of 0.
int ParseInt(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

// Returns 0 even when the message text never appears. In that case it prints an empty line.
int WaitDialog(const std::string& title, DWORD timeoutMs) {
  HWND dialog = WaitFor([&] { return FindWindowTitled(title, true); }, timeoutMs);
  if (dialog == nullptr) return 1;
  // On a loaded machine the box can be visible a moment before its message
  // is set: wait for the text as well (a box without one prints nothing).
  HWND text = WaitFor(
      [&]() -> HWND {
        // 0xFFFF is the id of the message box's text control, as the help text states.
        HWND item = GetDlgItem(dialog, 0xFFFF);
        return item != nullptr && !TextOf(item).empty() ? item : nullptr;
      },
      2000);
  std::printf("%s\n", text != nullptr ? TextOf(text).c_str() : "");
  return 0;
}

// Returns 0 as soon as the message is posted. Whether the click had any effect is for the caller
// to check afterwards, for example with `text` or `wait-gone`.
int Click(const std::string& title, const std::string& which, DWORD timeoutMs) {
  HWND window = WaitFor([&] { return FindAny(title); }, timeoutMs);
  if (window == nullptr) return 1;
  HWND button = FindButton(window, which);
  if (button == nullptr) return 2;
  if (!Reachable(button)) return 3;
  char cls[64] = "";
  GetClassNameA(window, cls, sizeof cls);
  // The class of the top-level window, not of the button, chooses between the two ways of pressing
  // it.
  if (std::string(cls) == "#32770") {
    // Dialogs answer the command directly, even when not active.
    PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  } else {
    // Check boxes and radio buttons change their state on a click.
    PostMessageA(button, BM_CLICK, 0, 0);
  }
  return 0;
}

// Each set flag carries a trailing space, so several flags join into one field such as "visible
// enabled checked ".
const char* Flag(bool on, const char* name) { return on ? name : ""; }

// Lists every descendant, hidden ones included. Visibility only shows up as a flag.
int Texts(const std::string& title) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  for (HWND child : Descendants(window)) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    // BM_GETCHECK is sent to every child, but its answer is used only for Button controls, since
    // other classes give it no meaning.
    DWORD_PTR check = 0;
    SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &check);
    const bool isButton = std::string(cls) == "Button";
    const std::string name = ControlName(child);
    // The id is shown as at least four hex digits, so 0xFFFF and 0x0001 look alike in width.
    std::printf("0x%04X\t%s\t%s\t%s%s%s\t%s\n", static_cast<unsigned>(GetDlgCtrlID(child)), cls,
                name.empty() ? "-" : name.c_str(), Flag(IsWindowVisible(child), "visible "),
                Flag(IsWindowEnabled(child), "enabled "), Flag(isButton && check == BST_CHECKED, "checked "),
                TextOf(child).c_str());
  }
  return 0;
}

// Exit codes as in Click: 1 no window, 2 no control. The text is printed as is, CR LF included.
int PrintText(const std::string& title, const std::string& which) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  HWND control = FindControl(window, which);
  if (control == nullptr) return 2;
  std::printf("%s\n", TextOf(control).c_str());
  return 0;
}

int SetText(const std::string& title, const std::string& which, const std::string& text) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  HWND edit = FindControl(window, which);
  if (edit == nullptr) return 2;
  // A hidden or disabled edit is refused with 3, as in `click`, because a person could not type
  // there.
  if (!Reachable(edit)) return 3;
  // A combo box tells its parent about edits of its edit part only.
  char cls[64] = "";
  GetClassNameA(edit, cls, sizeof cls);
  // Descends ComboBoxEx32 to ComboBox to Edit. Each step keeps the outer window when the inner
  // class is missing. Classes are compared without regard to case.
  if (lstrcmpiA(cls, "ComboBoxEx32") == 0) {
    // The open dialog's file name: an extended combo box around a combo box.
    if (HWND inner = FindWindowExA(edit, nullptr, "ComboBox", nullptr)) edit = inner;
    GetClassNameA(edit, cls, sizeof cls);
  }
  if (lstrcmpiA(cls, "ComboBox") == 0) {
    if (HWND inner = FindWindowExA(edit, nullptr, "Edit", nullptr)) edit = inner;
  }
  DWORD_PTR ignored = 0;
  // WM_SETTEXT goes to the inner edit control, which then reports the change to its own parent.
  // That is the "window is told" part of `set-text`.
  SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                      &ignored);
  return 0;
}

// Reads the focus of the thread that owns the window, so it can see another process's focus. It is
// null when that thread has no focused window or when the call fails.
HWND FocusedIn(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// A combo box's edit part has the focus for the combo box itself; a panel
// does not have the focus of the controls it holds.
bool HasFocus(HWND control, HWND focused) {
  if (focused == nullptr) return false;
  if (focused == control) return true;
  char cls[64] = "";
  GetClassNameA(control, cls, sizeof cls);
  return GetParent(focused) == control && lstrcmpiA(cls, "ComboBox") == 0;
}

// One line per control: the text's own line breaks and tabs are escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Uses FindWindowTitled without the dialog preference, unlike FindAny. The first line describes
// the window itself: its name, 0 0, its client width and height, an empty flags field and its
// title.
int Controls(const std::string& title) {
  HWND window = FindWindowTitled(title, false);
  if (window == nullptr) return 1;
  RECT client;
  GetClientRect(window, &client);
  std::printf("%s\t0\t0\t%ld\t%ld\t\t%s\n", ControlName(window).c_str(), client.right, client.bottom,
              Escaped(TextOf(window)).c_str());
  // Reads the focus once, before the loop, so every row reflects the same moment.
  const HWND focused = FocusedIn(window);
  for (HWND child : Descendants(window)) {
    const std::string name = ControlName(child);
    // Unnamed and hidden controls are skipped. A control inside a hidden panel is still listed if
    // it is itself visible.
    if (name.empty() || !IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    // The screen rectangle is treated as two POINTs and converted into the client coordinates of
    // the control's own parent, which may be a panel rather than the window.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    DWORD_PTR check = 0;
    SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &check);
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    const bool isButton = lstrcmpiA(cls, "Button") == 0;
    std::printf("%s\t%ld\t%ld\t%ld\t%ld\t%s%s%s\t%s\n", name.c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                Flag(IsWindowEnabled(child), "enabled "), Flag(isButton && check == BST_CHECKED, "checked "),
                Flag(HasFocus(child, focused), "focused "), Escaped(TextOf(child)).c_str());
  }
  return 0;
}

// Exit 1 no window, 2 no control, 3 unreachable, 4 when CB_SETCURSEL answers CB_ERR for an index
// outside the list.
int Choose(const std::string& title, const std::string& which, int index) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  HWND combo = FindControl(window, which);
  if (combo == nullptr) return 2;
  if (!Reachable(combo)) return 3;
  DWORD_PTR result = 0;
  // CB_SETCURSEL changes the selection without notifying the owner, which is why the notification
  // is posted below.
  SendMessageTimeoutA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result);
  if (static_cast<LRESULT>(result) == CB_ERR) return 4;
  // As after a click on the item: the owner hears of the new selection.
  PostMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  return 0;
}

// The key goes to the focused control of the window's thread, or to the window itself when nothing
// has the focus. Exit 2 for a key name it does not know, matching a wrong command line.
int Key(const std::string& title, const std::string& key) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  HWND target = FocusedIn(window);
  if (target == nullptr) target = window;
  // Only the exact form "alt+" plus one character is taken. Upper-case letters are lowered, so
  // "alt+N" and "alt+n" press the same key.
  if (key.rfind("alt+", 0) == 0 && key.size() == 5) {
    const char c = key[4];
    const WPARAM letter = static_cast<WPARAM>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Bit 29 of lParam is the context code, set while Alt is held. Together with the repeat count
    // of 1 it makes the messages look like Alt plus a key.
    constexpr LPARAM kAltDown = LPARAM{1} << 29;
    // The window's own message loop turns the key into its character, as
    // for a real key press.
    const WPARAM vk = VkKeyScanA(static_cast<char>(letter)) & 0xFF;
    PostMessageA(target, WM_SYSKEYDOWN, vk, kAltDown | 1);
    // Bits 30 and 31 mark the previous state as down and the transition as a release, as for a
    // real key-up.
    PostMessageA(target, WM_SYSKEYUP, vk, kAltDown | 1 | (LPARAM{3} << 30));
    return 0;
  }
  const WPARAM vk = key == "escape" ? VK_ESCAPE : key == "enter" ? VK_RETURN : key == "tab" ? VK_TAB : 0;
  if (vk == 0) return 2;
  PostMessageA(target, WM_KEYDOWN, vk, 1);
  // Tab is the only key that also gets its character posted directly.
  if (vk == VK_TAB) PostMessageA(target, WM_CHAR, '\t', 1);
  PostMessageA(target, WM_KEYUP, vk, LPARAM{1} | (LPARAM{3} << 30));
  return 0;
}

// The named control that holds the focus: a combo box's edit part stands
// for its combo box.
std::string FocusedName(HWND focused) {
  for (HWND h = focused; h != nullptr; h = GetParent(h)) {
    const std::string name = ControlName(h);
    if (!name.empty()) return name;
  }
  return "-";
}

// Stops at 1 when the window is missing. Otherwise it presses Tab `count` times and returns 0; a
// count of 0 or less presses nothing.
int Tabs(const std::string& title, int count) {
  HWND window = FindWindowTitled(title, false);
  if (window == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    HWND before = FocusedIn(window);
    // Only the key itself: the window's own loop decides what Tab does.
    PostMessageA(before != nullptr ? before : window, WM_KEYDOWN, VK_TAB, 1);
    PostMessageA(before != nullptr ? before : window, WM_KEYUP, VK_TAB, LPARAM{1} | (LPARAM{3} << 30));
    // Waits for the focus to differ from the one before the press. After 2 s without a change, the
    // current focus is printed instead.
    HWND after = WaitFor(
        [&]() -> HWND {
          HWND now = FocusedIn(window);
          return now != before ? now : nullptr;
        },
        2000);
    std::printf("%s\n", FocusedName(after != nullptr ? after : FocusedIn(window)).c_str());
  }
  return 0;
}

int Colors(const std::string& title, int x, int y, int width, int height) {
  HWND window = FindWindowTitled(title, false);
  // Exit 1 also for an empty or negative rectangle, before any GDI object is made.
  if (window == nullptr || width <= 0 || height <= 0) return 1;
  POINT origin{x, y};
  ClientToScreen(window, &origin);
  // What the screen shows there, copied into a 32-bit picture.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height gives a top-down picture, so `bits` starts at the top-left pixel of the
  // rectangle.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // 32-bit BI_RGB pixels are DWORDs with red, green and blue in the low three bytes. Masking off
  // the top byte gives 0xRRGGBB for printing.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  int result = 1;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
      // Makes sure the copy into the section has finished before its memory is read.
      GdiFlush();
      std::vector<std::pair<DWORD, int>> counts;
      const auto* pixel = static_cast<const DWORD*>(bits);
      // Searches the list linearly for each pixel, which is fine for small rectangles. For
      // example, a 2×2 area with three white pixels and one black gives FFFFFF 3 and 000000 1.
      for (int i = 0; i < width * height; ++i) {
        const DWORD rgb = pixel[i] & 0xFFFFFF;
        auto it = counts.begin();
        while (it != counts.end() && it->first != rgb) ++it;
        if (it == counts.end()) {
          counts.emplace_back(rgb, 1);
        } else {
          ++it->second;
        }
      }
      // Stable, so colours with equal counts keep the order in which they first appeared.
      std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (const auto& [rgb, count] : counts) std::printf("%06lX %d\n", static_cast<unsigned long>(rgb), count);
      result = 0;
    }
    // The old bitmap is put back before the section is deleted, because a bitmap selected into a
    // DC cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return result;
}

BOOL CALLBACK PrintTopLevel(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  std::printf("%s\t%s\n", cls, TextOf(hwnd).c_str());
  return TRUE;
}

// Share mode 0 makes every other open of the file fail for as long as this process lives.
// OPEN_ALWAYS creates the file when it is missing.
int Hold(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  // The FILE.held marker tells the test that the lock is in place. It is written only after the
  // file itself is open.
  const HANDLE marker = CreateFileA((path + ".held").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  // Never returns. The handle is released only when the process is ended.
  for (;;) Sleep(INFINITE);
}

int List() {
  EnumWindows(PrintTopLevel, 0);
  return 0;
}

}  // namespace

// Each command checks its exact argument count. Anything else falls through to the help text.
int main(int argc, char** argv) {
  // Texts come out byte for byte (a message's CR LF stays CR LF); each
  // printed line ends with LF.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string command = argc > 1 ? argv[1] : "--help";
  // Gives "" for indexes past the end of argv.
  const auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };
  int result = 2;
  if (command == "wait-dialog" && argc == 4) {
    result = WaitDialog(arg(2), static_cast<DWORD>(ParseInt(argv[3])));
  } else if (command == "wait-window" && argc == 4) {
    result = WaitFor([&] { return FindWindowTitled(arg(2), false); }, static_cast<DWORD>(ParseInt(argv[3]))) ? 0 : 1;
  } else if (command == "wait-gone" && argc == 4) {
    const DWORD timeout = static_cast<DWORD>(ParseInt(argv[3]));
    const DWORD start = GetTickCount();
    result = 1;
    // Checks at least once, so a timeout of 0 still succeeds when the window is already gone.
    do {
      if (FindWindowTitled(arg(2), false) == nullptr) {
        result = 0;
        break;
      }
      Sleep(kPollMs);
    } while (GetTickCount() - start < timeout);
  } else if (command == "click" && (argc == 4 || argc == 5)) {
    result = Click(arg(2), arg(3), argc == 5 ? static_cast<DWORD>(ParseInt(argv[4])) : kClickWaitMs);
  } else if (command == "texts" && argc == 3) {
    result = Texts(arg(2));
  } else if (command == "text" && argc == 4) {
    result = PrintText(arg(2), arg(3));
  } else if (command == "set-text" && argc == 5) {
    result = SetText(arg(2), arg(3), arg(4));
  } else if (command == "controls" && argc == 3) {
    result = Controls(arg(2));
  } else if (command == "choose" && argc == 5) {
    result = Choose(arg(2), arg(3), ParseInt(argv[4]));
  } else if (command == "key" && argc == 4) {
    result = Key(arg(2), arg(3));
  } else if (command == "tabs" && argc == 4) {
    result = Tabs(arg(2), ParseInt(argv[3]));
  } else if (command == "colors" && argc == 7) {
    result = Colors(arg(2), ParseInt(argv[3]), ParseInt(argv[4]), ParseInt(argv[5]), ParseInt(argv[6]));
  } else if (command == "close" && argc == 3) {
    HWND window = FindAny(arg(2));
    // Posting WM_CLOSE only asks. The exit code says the request was delivered, not that the
    // window closed.
    result = window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  } else if (command == "hold" && argc == 3) {
    result = Hold(arg(2));
  } else if (command == "list" && argc == 2) {
    result = List();
  } else {
    // `--help` and `-h` go to stdout with exit 0. An unknown command or a wrong argument count
    // goes to stderr with exit 2.
    std::fputs(kHelp, command == "--help" || command == "-h" ? stdout : stderr);
    return command == "--help" || command == "-h" ? 0 : 2;
  }
  // Flushed before returning, so the caller sees all output even when stdout is a pipe.
  std::fflush(stdout);
  return result;
}
