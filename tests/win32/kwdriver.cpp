// kwdriver: drives the windows of a running setup from another process, for
// the end-to-end tests under Wine. Run `kwdriver --help` for the commands.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
    "      (default 5000) for the window. Exit 0 pressed, 1 no window, 2 no such\n"
    "      control, 3 control hidden or disabled (itself or a parent).\n"
    "  texts TITLE\n"
    "      lists the child controls, one per line, tab-separated: id (hex), class,\n"
    "      control name (\"-\" if none), state flags, text.\n"
    "  text TITLE CONTROL\n"
    "      prints the text of one control. Exit as click.\n"
    "  set-text TITLE CONTROL TEXT\n"
    "      replaces the text of an edit control (as typing would). Exit as click.\n"
    "  close TITLE\n"
    "      asks the window to close (WM_CLOSE, like its close box). Exit 0 / 1.\n"
    "  list\n"
    "      lists the visible top-level windows: class and title.\n"
    "\n"
    "CONTROL is a control id (decimal or 0x hex) or, in the setup window, the\n"
    "name of the control in the form (BtnNext, Edit1, CheckBox1; radio items are\n"
    "RadioGroup1.0 and RadioGroup1.1). Message boxes use the ids IDOK 1,\n"
    "IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7. The overwrite\n"
    "question (\"Warning\") has Yes 6, No 7, No to All 9, Yes to All 10.\n"
    "Allow ~0.5 s for a dialog to appear before driving it.\n"
    "Output is byte-exact: texts keep their CR LF, printed lines end with LF.\n"
    "Exit 2 also for a wrong command line.\n";

constexpr DWORD kPollMs = 50;
constexpr UINT kMessageTimeoutMs = 2000;

struct FindRequest {
  std::string title;
  bool dialogOnly;
  HWND found;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM data) {
  auto* request = reinterpret_cast<FindRequest*>(data);
  if (!IsWindowVisible(hwnd)) return TRUE;
  char title[512] = "";
  char cls[64] = "";
  GetWindowTextA(hwnd, title, sizeof title);
  GetClassNameA(hwnd, cls, sizeof cls);
  if (request->title != title) return TRUE;
  if (request->dialogOnly && std::string(cls) != "#32770") return TRUE;
  request->found = hwnd;
  return FALSE;
}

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

template <typename Probe>
HWND WaitFor(Probe probe, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND hwnd = probe()) return hwnd;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

std::string TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length)) {
    return {};
  }
  std::vector<char> text(length + 1, '\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kMessageTimeoutMs, &got);
  return std::string(text.data());
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The model name the setup window gives its controls (a global atom kept
// as a window property), or "" for other windows.
std::string ControlName(HWND hwnd) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropA(hwnd, "KWControlName")));
  char name[256] = "";
  if (atom == 0 || GlobalGetAtomNameA(atom, name, sizeof name) == 0) return {};
  return name;
}

// A control by id (all digits, or 0x hex) or by model name.
HWND FindControl(HWND parent, const std::string& which) {
  char* end = nullptr;
  const long id = std::strtol(which.c_str(), &end, 0);
  const bool byId = !which.empty() && end != nullptr && *end == '\0';
  for (HWND child : Descendants(parent)) {
    if (byId ? GetDlgCtrlID(child) == id : ControlName(child) == which) return child;
  }
  return nullptr;
}

bool Reachable(HWND control) {
  for (HWND h = control; h != nullptr && GetParent(h) != nullptr; h = GetParent(h)) {
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
  }
  return true;
}

int ParseInt(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

int WaitDialog(const std::string& title, DWORD timeoutMs) {
  // The dialog is visible only after its texts are set.
  HWND dialog = WaitFor([&] { return FindWindowTitled(title, true); }, timeoutMs);
  if (dialog == nullptr) return 1;
  HWND text = GetDlgItem(dialog, 0xFFFF);
  std::printf("%s\n", text != nullptr ? TextOf(text).c_str() : "");
  return 0;
}

int Click(const std::string& title, const std::string& which, DWORD timeoutMs) {
  HWND window = WaitFor([&] { return FindAny(title); }, timeoutMs);
  if (window == nullptr) return 1;
  HWND button = FindControl(window, which);
  if (button == nullptr) return 2;
  if (!Reachable(button)) return 3;
  char cls[64] = "";
  GetClassNameA(window, cls, sizeof cls);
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

const char* Flag(bool on, const char* name) { return on ? name : ""; }

int Texts(const std::string& title) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  for (HWND child : Descendants(window)) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    DWORD_PTR check = 0;
    SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &check);
    const bool isButton = std::string(cls) == "Button";
    const std::string name = ControlName(child);
    std::printf("0x%04X\t%s\t%s\t%s%s%s\t%s\n", static_cast<unsigned>(GetDlgCtrlID(child)), cls,
                name.empty() ? "-" : name.c_str(),
                Flag(IsWindowVisible(child), "visible "), Flag(IsWindowEnabled(child), "enabled "),
                Flag(isButton && check == BST_CHECKED, "checked "), TextOf(child).c_str());
  }
  return 0;
}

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
  if (!Reachable(edit)) return 3;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                      kMessageTimeoutMs, &ignored);
  return 0;
}

BOOL CALLBACK PrintTopLevel(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  std::printf("%s\t%s\n", cls, TextOf(hwnd).c_str());
  return TRUE;
}

int List() {
  EnumWindows(PrintTopLevel, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Texts come out byte for byte (a message's CR LF stays CR LF); each
  // printed line ends with LF.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string command = argc > 1 ? argv[1] : "--help";
  const auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };
  int result = 2;
  if (command == "wait-dialog" && argc == 4) {
    result = WaitDialog(arg(2), static_cast<DWORD>(ParseInt(argv[3])));
  } else if (command == "wait-window" && argc == 4) {
    result = WaitFor([&] { return FindWindowTitled(arg(2), false); }, static_cast<DWORD>(ParseInt(argv[3])))
                 ? 0 : 1;
  } else if (command == "wait-gone" && argc == 4) {
    const DWORD timeout = static_cast<DWORD>(ParseInt(argv[3]));
    const DWORD start = GetTickCount();
    result = 1;
    do {
      if (FindWindowTitled(arg(2), false) == nullptr) {
        result = 0;
        break;
      }
      Sleep(kPollMs);
    } while (GetTickCount() - start < timeout);
  } else if (command == "click" && (argc == 4 || argc == 5)) {
    result = Click(arg(2), arg(3), argc == 5 ? static_cast<DWORD>(ParseInt(argv[4])) : 5000);
  } else if (command == "texts" && argc == 3) {
    result = Texts(arg(2));
  } else if (command == "text" && argc == 4) {
    result = PrintText(arg(2), arg(3));
  } else if (command == "set-text" && argc == 5) {
    result = SetText(arg(2), arg(3), arg(4));
  } else if (command == "close" && argc == 3) {
    HWND window = FindAny(arg(2));
    result = window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  } else if (command == "list" && argc == 2) {
    result = List();
  } else {
    std::fputs(kHelp, command == "--help" || command == "-h" ? stdout : stderr);
    return command == "--help" || command == "-h" ? 0 : 2;
  }
  std::fflush(stdout);
  return result;
}
