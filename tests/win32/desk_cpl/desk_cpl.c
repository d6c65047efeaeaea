/* Stand-in for the system's display control panel (desk.cpl), which Wine
 * does not have: its InstallScreenSaver entry, started through rundll32 as
 * "desk.cpl,InstallScreenSaver FILE", makes FILE the current user's
 * screensaver as Windows does, under HKCU\Control Panel\Desktop, value
 * SCRNSAVE.EXE. It opens no window. */
#include <windows.h>

__declspec(dllexport) void CALLBACK InstallScreenSaverA(HWND window, HINSTANCE instance, LPSTR file, int show) {
  HKEY key;
  (void)window;
  (void)instance;
  (void)show;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, "SCRNSAVE.EXE", 0, REG_SZ, (const BYTE*)file, (DWORD)lstrlenA(file) + 1);
  RegCloseKey(key);
}
