// What every program of ours does first on Windows: DLLs only from the
// system folder, and COM (with OLE) for the lifetime of the main thread.
#pragma once

#include <ole2.h>
#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/window_system.h"

namespace kw::win {

// DLLs are then found only in the system folder, never beside the program
// or in the current folder. Looked up at run time: systems without the
// function still start. False where the search could not be restricted.
inline bool RestrictDllSearch() {
  using SetDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDirectories = LookUp<SetDirectoriesFn>(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  const bool restricted = setDirectories != nullptr && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryA("");  // older systems: at least not the current folder
  SetDllSearchRestricted(restricted);
  return restricted;
}

// DLLs that system components load by name (COM, the shell, the registry's
// security, process start...) and the ones the engine loads itself. Loaded
// once from the system folder by full path, they are already there when
// something asks for them by name, so a copy left beside the program (a
// setup file in a Downloads folder, the uninstaller in the temporary folder)
// is never loaded, also on systems that cannot restrict the search. They
// stay loaded. Setup loads them only where the search could not be
// restricted (RestrictDllSearch): elsewhere a name finds the system folder
// alone, and a silent run is spared loading COM and the property system it
// never uses. What windows need comes before the first window
// (kWindowDlls, PrepareWindowSystem), the rich edit's before the first rich
// edit box (kRichEditDlls).
inline constexpr const char* kPreloadedDlls[] = {"userenv.dll",   "setupapi.dll", "apphelp.dll", "propsys.dll",
                                                 "cryptbase.dll", "clbcatq.dll",  "cabinet.dll", "version.dll",
                                                 "ntmarta.dll",   "profapi.dll",  "sspicli.dll"};
inline constexpr const char* kRichEditDlls[] = {"msftedit.dll", "riched20.dll"};

inline void PreloadSystemDlls() {
  for (const char* name : kPreloadedDlls) LoadSystemLibrary(name).Release();
}

// The rich edit library (riched20.dll, which registers RichEdit20A), after
// the DLLs it may load by name.
inline LibraryHandle LoadRichEdit() {
  LoadSystemLibrary("msftedit.dll").Release();
  return LoadSystemLibrary("riched20.dll");
}

// A program that shows its window at once loads everything at its start.
inline void PreloadAllDlls() {
  PreloadSystemDlls();
  for (const char* name : kWindowDlls) LoadSystemLibrary(name).Release();
  for (const char* name : kRichEditDlls) LoadSystemLibrary(name).Release();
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
