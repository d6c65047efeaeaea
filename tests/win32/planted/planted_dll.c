/* A DLL left beside a setup file by someone else. When any process loads
   it, it creates <PLANTED_NAME>.loaded in the folder named by the
   environment variable KW_PLANTED_MARKERS, so that a test can tell which
   planted DLLs were loaded. It exports nothing and does nothing else. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("KW_PLANTED_MARKERS", path, MAX_PATH - 64);
    if (length > 0 && length < MAX_PATH - 64) {
      lstrcatA(path, "\\" PLANTED_NAME ".loaded");
      HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
