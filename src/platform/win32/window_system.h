// What windows, boxes and COM need from the system, made ready when they are
// first needed. A run that shows nothing (a silent installation) never pays
// for it: the first window of a process (COM makes a hidden one) starts the
// display driver and loads the window theme, and the common controls
// register their classes with the theme.
#pragma once

namespace kw::win {

// DLLs that system components load by name when windows are made (the
// window theme, desktop composition, accessibility). Where the DLL search
// could not be restricted to the system folder, they are loaded from there
// by full path before anything makes a window, so that a copy beside the
// program is never loaded.
inline constexpr const char* kWindowDlls[] = {"uxtheme.dll", "dwmapi.dll", "oleacc.dll"};

// Each of these does its work once; later calls return at once.

// Loads kWindowDlls, unless the DLL search is restricted to the system
// folder (then a load by name finds nothing else). Before anything that
// makes a window or talks to other windows (broadcasts, the shell's
// notifications).
void LoadWindowDlls();

// Told by the program's start whether its DLL search is restricted to the
// system folder (RestrictDllSearch).
void SetDllSearchRestricted(bool restricted);

// LoadWindowDlls, then the common controls (version 6 through the manifest:
// standard classes and the progress bar). Before the first window or box.
void PrepareWindowSystem();

// LoadWindowDlls, then COM with OLE for the main thread, for the rest of the
// process. Before the first COM object (shell links, type libraries, COM
// servers), the shell's folder browser and opening files through the shell.
void StartOle();

}  // namespace kw::win
