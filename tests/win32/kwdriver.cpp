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
    "  click TITLE ID [TIMEOUT_MS]\n"
    "      presses the button with control id ID (decimal or 0x hex) in the\n"
    "      window TITLE (a #32770 window first, else any window), waiting up to\n"
    "      TIMEOUT_MS (default 5000) for it. Exit 0 pressed, 1 no window, 2 no\n"
    "      such control, 3 control hidden or disabled.\n"
    "  texts TITLE\n"
    "      lists the child controls: id (hex), class, state flags, text.\n"
    "  set-text TITLE ID TEXT\n"
    "      replaces the text of an edit control (as typing would). Exit as click.\n"
    "  close TITLE\n"
    "      asks the window to close (WM_CLOSE, like its close box). Exit 0 / 1.\n"
    "  list\n"
    "      lists the visible top-level windows: class and title.\n"
    "\n"
    "Button ids: message boxes use IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4,\n"
    "IDIGNORE 5, IDYES 6, IDNO 7. The overwrite question (\"Warning\") has Yes 6,\n"
    "No 7, No to All 9, Yes to All 10. The setup window's controls have the ids\n"
    "that `texts` prints. Allow ~0.5 s for a dialog to appear before driving it.\n"
    "Output is byte-exact: texts keep their CR LF, printed lines end with LF.\n";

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

HWND ControlById(HWND parent, int id) {
  for (HWND child : Descendants(parent)) {
    if (GetDlgCtrlID(child) == id) return child;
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

int Click(const std::string& title, int id, DWORD timeoutMs) {
  HWND window = WaitFor([&] { return FindAny(title); }, timeoutMs);
  if (window == nullptr) return 1;
  HWND button = ControlById(window, id);
  if (button == nullptr) return 2;
  if (!Reachable(button)) return 3;
  char cls[64] = "";
  GetClassNameA(window, cls, sizeof cls);
  if (std::string(cls) == "#32770") {
    // Dialogs answer the command directly, even when not active.
    PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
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
    std::printf("0x%04X\t%s\t%s%s%s\t%s\n", static_cast<unsigned>(GetDlgCtrlID(child)), cls,
                Flag(IsWindowVisible(child), "visible "), Flag(IsWindowEnabled(child), "enabled "),
                Flag(isButton && check == BST_CHECKED, "checked "), TextOf(child).c_str());
  }
  return 0;
}

int SetText(const std::string& title, int id, const std::string& text) {
  HWND window = FindAny(title);
  if (window == nullptr) return 1;
  HWND edit = ControlById(window, id);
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
    result = Click(arg(2), ParseInt(argv[3]), argc == 5 ? static_cast<DWORD>(ParseInt(argv[4])) : 5000);
  } else if (command == "texts" && argc == 3) {
    result = Texts(arg(2));
  } else if (command == "set-text" && argc == 5) {
    result = SetText(arg(2), ParseInt(argv[3]), arg(4));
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
