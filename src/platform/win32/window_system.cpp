#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "platform/win32/window_system.h"

#include "platform/win32/handles.h"

namespace kw::win {

namespace {
bool searchRestricted = false;
}  // namespace

void SetDllSearchRestricted(bool restricted) { searchRestricted = restricted; }

void LoadWindowDlls() {
  static bool loaded = false;
  if (loaded || searchRestricted) return;
  loaded = true;
  for (const char* name : kWindowDlls) LoadSystemLibrary(name).Release();
}

void PrepareWindowSystem() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  LoadWindowDlls();
  // The common controls are not imported at load time: their start-up loads
  // the window theme by name, and at load time that would find a copy beside
  // the setup file before anything here runs.
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE controls = LoadSystemLibrary("comctl32.dll").Release();
  const auto init = LookUp<InitFn>(controls, "InitCommonControlsEx");
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  if (init != nullptr) init(&classes);
}

void StartOle() {
  static bool started = false;
  if (started) return;
  started = true;
  LoadWindowDlls();
  // Ended with the process.
  static const auto initialize = SystemFunction<decltype(&::OleInitialize)>("ole32.dll", "OleInitialize");
  if (initialize != nullptr) initialize(nullptr);
}

}  // namespace kw::win
