// PLACEHOLDER uninstaller. The real uninstaller is a separate program that is
// not part of this project; the sample product ships this stand-in as
// KWUninstall.exe so that a setup has something to place as Uninstall.exe.
// It removes nothing: it says so (unless run with /S) and exits.
#include <windows.h>

#include <cstdlib>

namespace {
constexpr const char* kCaption = "Placeholder uninstaller";
constexpr const char* kText =
    "This is a placeholder uninstaller of the sample product.\r\n\r\n"
    "It does not remove anything. Delete the installed files by hand.";

bool HasSilentSwitch() {
  for (int i = 1; i < __argc; ++i) {
    if (lstrcmpiA(__argv[i], "/S") == 0) return true;
  }
  return false;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (!HasSilentSwitch()) MessageBoxA(nullptr, kText, kCaption, MB_OK | MB_ICONINFORMATION);
  return 0;
}
