// Fonts, setting broadcasts, COM servers, type libraries and the wallpaper.
#include "platform/win32/win32_platform.h"

#include <oleauto.h>

#include <vector>

#include "platform/win32/handles.h"

namespace kw::win {

namespace {
constexpr UINT kSettingChangeTimeoutMs = 5000;
}

bool WinShell::AddFontResourceFile(const std::string& path) {
  return ::AddFontResourceA(path.c_str()) > 0;
}

bool WinShell::RemoveFontResourceFile(const std::string& path) {
  return ::RemoveFontResourceA(path.c_str()) != 0;
}

void WinShell::BroadcastFontChange() { ::SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

void WinShell::BroadcastSettingChange(const std::string& area) {
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()),
                        SMTO_ABORTIFHUNG, kSettingChangeTimeoutMs, &ignored);
}

void WinShell::UnregisterComServer(const std::string& path) {
  // The server's own folder is searched for the DLLs it depends on.
  LibraryHandle server(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  using UnregisterFn = HRESULT(STDAPICALLTYPE*)();
  if (auto unregister = LookUp<UnregisterFn>(server.Get(), "DllUnregisterServer")) unregister();
}

bool WinShell::UnregisterTypeLibrary(const std::string& path) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  std::vector<wchar_t> widePath(static_cast<size_t>(length));
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), length);
  ITypeLib* library = nullptr;
  if (FAILED(::LoadTypeLibEx(widePath.data(), REGKIND_NONE, &library)) || library == nullptr) return false;
  TLIBATTR* attributes = nullptr;
  bool done = false;
  if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes != nullptr) {
    done = SUCCEEDED(::UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                         attributes->lcid, attributes->syskind));
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return done;
}

bool WinShell::SetDesktopWallpaper(const std::string& path) {
  std::string picture = path;  // the call wants a writable buffer
  const UINT flags = SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE;
  return ::SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, picture.data(), flags) != 0;
}

}  // namespace kw::win
