// What every program of ours does first on Windows: DLLs only from the
// system folder, and COM (with OLE) for the lifetime of the main thread.
#pragma once

#include <ole2.h>
#include <windows.h>

#include "platform/win32/handles.h"

namespace kw::win {

// DLLs are then found only in the system folder, never beside the program
// or in the current folder. Looked up at run time: systems without the
// function still start.
inline void RestrictDllSearch() {
  using SetDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDirectories = LookUp<SetDirectoriesFn>(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  if (setDirectories != nullptr) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryA("");  // older systems: at least not the current folder
}

// DLLs that system components load by name (the window theme when the first
// window is made, the rich edit's dependencies, COM, the shell...) and the
// ones the engine loads itself. Loaded once from the system folder by full
// path, they are already there when something asks for them by name, so a
// copy left beside the program (a setup file in a Downloads folder, the
// uninstaller in the temporary folder) is never loaded, also on systems that
// cannot restrict the search. They stay loaded.
inline constexpr const char* kPreloadedDlls[] = {"uxtheme.dll",  "userenv.dll",  "setupapi.dll",  "apphelp.dll",
                                                 "propsys.dll",  "dwmapi.dll",   "cryptbase.dll", "oleacc.dll",
                                                 "clbcatq.dll",  "riched20.dll", "cabinet.dll",   "version.dll",
                                                 "msftedit.dll", "ntmarta.dll",  "profapi.dll",   "sspicli.dll"};

inline void PreloadSystemDlls() {
  for (const char* name : kPreloadedDlls) LoadSystemLibrary(name).Release();
}

class OleSession {
 public:
  OleSession() : started_(SUCCEEDED(::OleInitialize(nullptr))) {}
  ~OleSession() {
    if (started_) ::OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  bool started_;
};

}  // namespace kw::win
