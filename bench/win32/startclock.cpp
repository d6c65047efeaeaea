// startclock: times the start of a Windows program from inside Wine, for the
// benchmark. Run `startclock --help` for the commands.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kHelp =
    "startclock COMMAND [PROGRAM ARGS...]: starts PROGRAM and prints, in\n"
    "milliseconds with three decimals, how long it took until:\n"
    "\n"
    "  exit PROGRAM ARGS...\n"
    "      the program ended; prints \"<ms> <exit code>\".\n"
    "  window PROGRAM ARGS...\n"
    "      a top-level window of the program became visible; prints\n"
    "      \"<ms> <window title>\" and then ends the program.\n"
    "  nothing\n"
    "      ends at once with code 0: the empty process to compare with.\n"
    "\n"
    "Exit 0 measured, 1 the program did not start or showed no window within\n"
    "60 s, 2 wrong command line.\n";

constexpr DWORD kWindowTimeoutMs = 60000;
// Every this many polls the window search looks beyond the first thread.
constexpr unsigned kEveryWindowPolls = 10;

// The command line of the program to start: every argument after the
// command, quoted as the C runtime splits them.
std::string ProgramCommandLine(int argc, char **argv) {
  std::string line;
  for (int i = 2; i < argc; ++i) {
    if (!line.empty())
      line += ' ';
    const bool quote =
        std::strpbrk(argv[i], " \t") != nullptr || argv[i][0] == '\0';
    if (quote)
      line += '"';
    line += argv[i];
    if (quote)
      line += '"';
  }
  return line;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM data) {
  auto &search = *reinterpret_cast<WindowSearch *>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner != search.processId || !::IsWindowVisible(hwnd))
    return TRUE;
  search.found = hwnd;
  return FALSE;
}

double MillisecondsSince(const LARGE_INTEGER &start) {
  LARGE_INTEGER now, frequency;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "nothing")
    return 0;
  if ((command != "exit" && command != "window") || argc < 3) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::string line = ProgramCommandLine(argc, argv);
  if (command == "window") {
    // The first window search connects this process to the window system
    // (display driver, theme, about 50 ms under Wine): done before the clock
    // starts, so that the span holds the measured program's work and not the
    // measurer's.
    WindowSearch warmUp{0, nullptr};
    ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&warmUp));
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start;
  ::QueryPerformanceCounter(&start);
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", line.c_str(),
                 ::GetLastError());
    return 1;
  }
  int result = 0;
  if (command == "exit") {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const double elapsed = MillisecondsSince(start);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    std::printf("%.3f %lu\n", elapsed, code);
  } else {
    // Polled every millisecond: the window is there when the search sees it
    // visible. Each look at a window is a request to Wine's server, which
    // the measured program waits on too: the search looks at the windows of
    // the program's first thread, where programs make their main window, and
    // at every top-level window only every tenth time (a window of another
    // thread is found within 10 ms). Searching every window every time added
    // about 10 ms to a first window of about 250 ms (16 rounds each).
    WindowSearch search{process.dwProcessId, nullptr};
    for (unsigned poll = 1; search.found == nullptr &&
                            MillisecondsSince(start) < kWindowTimeoutMs;
         ++poll) {
      ::EnumThreadWindows(process.dwThreadId, FindVisibleWindow,
                          reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr && poll % kEveryWindowPolls == 0)
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) {
        if (::WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0)
          break;
      }
    }
    const double elapsed = MillisecondsSince(start);
    if (search.found != nullptr) {
      char title[256] = "";
      ::GetWindowTextA(search.found, title, sizeof title);
      std::printf("%.3f %s\n", elapsed, title);
    } else {
      std::fprintf(stderr, "no visible window of %s\n", line.c_str());
      result = 1;
    }
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 5000);
  }
  std::fflush(stdout);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}
