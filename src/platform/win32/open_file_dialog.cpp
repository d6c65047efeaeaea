// The system's open-file dialog.
#include <algorithm>
#include <vector>

#include "platform/win32/win32_platform.h"

// After <windows.h>, which it needs.
#include <commdlg.h>

namespace kw::win {

namespace {
// Long enough for any path the system can open; a short buffer would make
// the dialog refuse a file in a deep folder.
constexpr DWORD kPathBuffer = 32768;
}  // namespace

std::optional<std::string> WinDialogs::ChooseOpenFile(const std::string& filter, const std::string& fileName) {
  // "Name|pattern|Name|pattern" becomes the zero-separated, doubly ended list.
  std::string filters = filter;
  for (char& c : filters) {
    if (c == '|') c = '\0';
  }
  filters.append(2, '\0');
  std::vector<char> path(kPathBuffer, '\0');
  fileName.copy(path.data(), std::min<size_t>(fileName.size(), path.size() - 1));

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Owner();
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathBuffer;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
  // comdlg32 brings the common controls, whose start-up loads the window
  // theme by name: imported at load time, a copy beside the setup file would
  // be loaded before the program's first statement. So it comes from the
  // system folder, and only when the dialog is needed.
  using OpenFn = BOOL(WINAPI*)(LPOPENFILENAMEA);
  LibraryHandle dialogs = LoadSystemLibrary("comdlg32.dll");
  auto open = LookUp<OpenFn>(dialogs.Get(), "GetOpenFileNameA");
  const bool chosen = open != nullptr && open(&dialog) != FALSE;
  if (window_ != nullptr) window_->RaisePendingExit();
  if (!chosen) return std::nullopt;
  return std::string(path.data());
}

}  // namespace kw::win
