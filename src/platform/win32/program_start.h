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
