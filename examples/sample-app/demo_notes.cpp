// The one program of the sample product: prints a greeting and where it
// runs, and keeps the same lines in DemoNotes.log in the temporary folder, so
// that a start without a console (from the setup's finish page) leaves a
// trace. Given a note to open, it says so and remembers it as the last opened
// note, as an editor remembers its recent file. "/log FILE TEXT [PAUSE_MS]"
// instead waits the pause and appends TEXT as a line to FILE: the sample's
// commands use it to show when they ran.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kSettingsKey = "Software\\Example Software\\Demo Notes";
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "/log") == 0) {
    if (argc >= 5) Sleep(static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
    FILE* file = std::fopen(argv[2], "ab");
    if (file == nullptr) return 1;
    std::fprintf(file, "%s\r\n", argv[3]);
    return std::fclose(file) == 0 ? 0 : 1;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::printf("Hello from Demo Notes 1.0\nRunning from %s\n", path);
  char log[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, log) != 0 && lstrlenA(log) + 13 < MAX_PATH) {
    lstrcatA(log, "DemoNotes.log");
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "Hello from Demo Notes 1.0\nRunning from %s\n", path);
      std::fclose(file);
    }
  }
  if (argc < 2 || argv[1][0] == '/') return 0;

  const char* note = argv[1];
  std::printf("Opening %s\n", note);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 1;
  }
  const LONG written = RegSetValueExA(key, "LastOpened", 0, REG_SZ, reinterpret_cast<const BYTE*>(note),
                                      static_cast<DWORD>(std::strlen(note) + 1));
  RegCloseKey(key);
  return written == ERROR_SUCCESS ? 0 : 1;
}
