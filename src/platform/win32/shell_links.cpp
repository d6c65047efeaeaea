// Shell links through the shell's link object, and the association notice.
// COM is started for the program's thread by the program entry.
#include <shlobj.h>

#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win32/window_system.h"

namespace kw::win {

namespace {

// Releases a COM interface pointer once; copying is deleted.
template <typename Interface>
class ComPtr {
 public:
  // Starts null and stays null until a call fills it through Out.
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPtr(const ComPtr &) = delete;
  ComPtr &operator=(const ComPtr &) = delete;

  Interface *Get() const { return pointer_; }
  Interface *operator->() const { return pointer_; }
  // Hands the slot's address to a creation or QueryInterface call. A pointer already held is not
  // released first, so each ComPtr here is filled once.
  void **Out() { return reinterpret_cast<void **>(&pointer_); }

 private:
  Interface *pointer_ = nullptr;
};

std::vector<wchar_t> Wide(const std::string &text) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  // The count includes the terminator. A failed conversion still yields a one-element zero buffer,
  // that is, an empty path.
  std::vector<wchar_t> wide(length > 0 ? length : 1, L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

}  // namespace

bool WinShell::SaveShellLink(const std::string &path, const ShellLinkData &link) {
  StartOle();
  // Loaded from ole32 at run time like the other shell entry points, and resolved once per
  // process.
  static const auto create = SystemFunction<decltype(&::CoCreateInstance)>("ole32.dll", "CoCreateInstance");
  ComPtr<IShellLinkA> shellLink;
  // Asks for the in-process link object's ANSI interface; if it cannot be created, nothing is
  // written.
  if (create == nullptr ||
      FAILED(create(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.Out()))) {
    return false;
  }
  // The setters' results tell nothing the save would not.
  shellLink->SetArguments(link.arguments.c_str());
  shellLink->SetDescription(link.description.c_str());
  shellLink->SetPath(link.target.c_str());
  if (!link.workingFolder.empty()) shellLink->SetWorkingDirectory(link.workingFolder.c_str());
  // The icon index is set only together with an icon file.
  if (!link.iconFile.empty()) shellLink->SetIconLocation(link.iconFile.c_str(), link.iconIndex);
  shellLink->SetShowCmd(link.showCommand);

  ComPtr<IPersistFile> file;
  // Saving goes through the link's IPersistFile. Both ComPtrs release on return, file before
  // shellLink because it was declared later.
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.Out()))) return false;
  const std::vector<wchar_t> widePath = Wide(path);
  // FALSE writes the file without making it the object's current file.
  return SUCCEEDED(file->Save(widePath.data(), FALSE));
}

void WinShell::NotifyAssociationsChanged() {
  LoadWindowDlls();
  static const auto notify = SystemFunction<decltype(&::SHChangeNotify)>("shell32.dll", "SHChangeNotify");
  // The association event carries no items, so both item arguments are null.
  if (notify != nullptr) notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace kw::win
