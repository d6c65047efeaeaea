// Fonts, setting broadcasts and COM servers.
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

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

}  // namespace kw::win
