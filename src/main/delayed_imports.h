// The DLLs setup.exe binds when it first calls them (user32, gdi32).
#pragma once

namespace kw::win {

// From now on a delayed DLL is loaded from the system folder by full path,
// never from beside the program. First thing in WinMain: before anything
// calls the window system.
void LoadDelayedImportsFromSystemFolder();

}  // namespace kw::win
