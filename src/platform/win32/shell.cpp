// Fonts, setting broadcasts, COM servers, type libraries and the wallpaper.
#include "platform/win32/win32_platform.h"

#include <oleauto.h>

#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/window_system.h"

// After <windows.h>: type libraries.
#include <ole2.h>
#include <string>

namespace kw::win {

namespace {
// The longest wait any one window gets to answer the setting broadcast; SMTO_ABORTIFHUNG also
// skips windows that are already hung.
constexpr UINT kSettingChangeTimeoutMs = 5000;

// Paths in the ANSI code page, as the engine holds them, for the COM calls.
std::wstring Widen(const std::string& text) {
  // An empty input returns at once, because the converter fails on a zero-length input.
  if (text.empty()) return {};
  // The first call only counts characters. Because an explicit size is passed, the count has no
  // terminator; the wstring adds its own.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}
}  // namespace

bool WinShell::AddFontResourceFile(const std::string& path) {
  // AddFontResourceA returns the number of fonts added, so zero means the file added none.
  return ::AddFontResourceA(path.c_str()) > 0;
}

bool WinShell::RemoveFontResourceFile(const std::string& path) {
  return ::RemoveFontResourceA(path.c_str()) != 0;
}

// Unlike the setting broadcast below, this send has no timeout and waits for every top-level
// window to answer.
void WinShell::BroadcastFontChange() {
  LoadWindowDlls();
  ::SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void WinShell::BroadcastSettingChange(const std::string& area) {
  LoadWindowDlls();
  // area is sent as the lParam text, so receivers can see which part of the settings changed; the
  // reply value is not used.
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()),
                        SMTO_ABORTIFHUNG, kSettingChangeTimeoutMs, &ignored);
}

// Load failure, a missing export and a refused unregister are all silent. The LibraryHandle frees
// the DLL on return.
void WinShell::UnregisterComServer(const std::string& path) {
  StartOle();
  // The server's own folder is searched for the DLLs it depends on.
  LibraryHandle server(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  using UnregisterFn = HRESULT(STDAPICALLTYPE*)();
  if (auto unregister = LookUp<UnregisterFn>(server.Get(), "DllUnregisterServer")) unregister();
}

bool WinShell::UnregisterTypeLibrary(const std::string& path) {
  StartOle();
  // With -1 the count includes the terminator, so the vector holds a zero-ended path; 0 means the
  // conversion failed.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  std::vector<wchar_t> widePath(static_cast<size_t>(length));
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), length);
  // The statics resolve each function once per process; later calls reuse the pointers.
  static const auto load = SystemFunction<decltype(&::LoadTypeLibEx)>("oleaut32.dll", "LoadTypeLibEx");
  static const auto unregister = SystemFunction<decltype(&::UnRegisterTypeLib)>("oleaut32.dll", "UnRegisterTypeLib");
  if (load == nullptr || unregister == nullptr) return false;
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library only so its identity can be read; the load itself registers
  // nothing.
  if (FAILED(load(widePath.data(), REGKIND_NONE, &library)) || library == nullptr) return false;
  TLIBATTR* attributes = nullptr;
  bool done = false;
  if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes != nullptr) {
    // Unregisters by the GUID, version, locale and platform read from the file, so the file must
    // still be readable.
    done = SUCCEEDED(unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                attributes->lcid, attributes->syskind));
    // The attributes belong to the library and are handed back before the library is released.
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return done;
}

bool WinShell::SetDesktopWallpaper(const std::string& path) {
  LoadWindowDlls();
  // SystemParametersInfoA takes a non-const pointer, so the path is copied into a buffer it may
  // write.
  std::string picture = path;  // the call wants a writable buffer
  // Saves the choice in the user profile and tells running programs about the change.
  const UINT flags = SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE;
  return ::SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, picture.data(), flags) != 0;
}

ComRegistration WinShell::RegisterComServer(const std::string& path) {
  StartOle();
  // The DLL stays loaded only for the registration; the LibraryHandle frees it on every return.
  LibraryHandle server(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!server) return ComRegistration::NotLoaded;
  using RegisterFn = HRESULT(STDAPICALLTYPE*)();
  auto registerServer = LookUp<RegisterFn>(server.Get(), "DllRegisterServer");
  if (registerServer == nullptr) return ComRegistration::NoEntryPoint;
  // A server that refuses once (a key held by another process) is asked again.
  if (SUCCEEDED(registerServer()) || SUCCEEDED(registerServer())) return ComRegistration::Registered;
  return ComRegistration::Refused;
}

bool WinShell::RegisterTypeLibrary(const std::string& path) {
  StartOle();
  static const auto load = SystemFunction<decltype(&::LoadTypeLib)>("oleaut32.dll", "LoadTypeLib");
  static const auto registerLibrary = SystemFunction<decltype(&::RegisterTypeLib)>("oleaut32.dll", "RegisterTypeLib");
  if (load == nullptr || registerLibrary == nullptr) return false;
  std::wstring widePath = Widen(path);
  ITypeLib* raw = nullptr;
  if (FAILED(load(widePath.c_str(), &raw)) || raw == nullptr) return false;
  // The help folder is the file's own folder, and a path with no backslash passes null. Example:
  // L"C:\\App\\x.tlb" gives L"C:\\App". Forward slashes are not searched.
  const size_t slash = widePath.find_last_of(L'\\');
  std::wstring helpFolder = slash == std::wstring::npos ? std::wstring() : widePath.substr(0, slash);
  const bool registered =
      SUCCEEDED(registerLibrary(raw, widePath.data(), helpFolder.empty() ? nullptr : helpFolder.data()));
  raw->Release();
  return registered;
}

}  // namespace kw::win
