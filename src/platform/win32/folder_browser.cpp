// The system folder browser of the destination page, and the free space of a
// drive shown beside it.
#include <shlobj.h>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/window_system.h"

namespace kw::win {

namespace {

// Only folders with a file-system path, the selection's path shown as status
// text, and the OK button checks the choice.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE;

const auto PathOf() {
  static const auto pathOf = SystemFunction<decltype(&::SHGetPathFromIDListA)>("shell32.dll", "SHGetPathFromIDListA");
  return pathOf;
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM param, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = "";
    if (PathOf() != nullptr && PathOf()(reinterpret_cast<PCIDLIST_ABSOLUTE>(param), path)) {
      ::SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
  }
  return 0;
}

}  // namespace

std::optional<std::string> WinDialogs::BrowseForFolder(const std::string& title, const std::string& startFolder) {
  StartOle();
  static const auto browse = SystemFunction<decltype(&::SHBrowseForFolderA)>("shell32.dll", "SHBrowseForFolderA");
  if (browse == nullptr || PathOf() == nullptr) return std::nullopt;
  BROWSEINFOA info{};
  info.hwndOwner = Owner();
  info.lpszTitle = title.c_str();
  info.ulFlags = kBrowseFlags;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(startFolder.c_str());
  PIDLIST_ABSOLUTE picked = browse(&info);
  if (picked == nullptr) return std::nullopt;
  char path[MAX_PATH] = "";
  const bool hasPath = PathOf()(picked, path) != FALSE;
  FreeItemList(picked);
  return hasPath ? std::string(path) : std::string();
}

std::optional<int64_t> WinFileSystem::FreeBytes(const std::string& root) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return std::nullopt;
  return static_cast<int64_t>(available.QuadPart);
}

}  // namespace kw::win
