// setup.exe binds user32 and gdi32 when it first calls them (its build links
// them delay-loaded): a silent run that never draws and never asks the shell
// for a folder does not load them at all. Like every DLL the program loads
// after its start, they come from the system folder by full path.
#include <windows.h>

#include <delayimp.h>

#include "main/delayed_imports.h"

#include "platform/win32/handles.h"

namespace kw::win {
namespace {

FARPROC WINAPI LoadDelayedImport(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  return reinterpret_cast<FARPROC>(kw::win::LoadSystemLibrary(info->szDll).Release());
}

}  // namespace

void LoadDelayedImportsFromSystemFolder() { __pfnDliNotifyHook2 = LoadDelayedImport; }

}  // namespace kw::win
