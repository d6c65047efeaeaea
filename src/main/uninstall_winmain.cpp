// Program entry of the uninstaller (KWUninstall.exe, installed as Uninstall.exe).
#include "main/program_start.h"
#include "platform/win32/win32_platform.h"
#include "uninstall/uninstaller.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kw::win::RestrictDllSearch();
  kw::win::PreloadAllDlls();
  // Type libraries are COM objects.
  const kw::win::OleSession ole;
  kw::win::WinPlatform services;
  kw::Platform platform = services.AsPlatform();
  return kw::uninstall::RunUninstaller(platform);
}
