// Facts about the machine the setup runs on. Apart from the process list
// and the Internet probe these are cheap queries without lasting state; when
// the system cannot answer, each gives its neutral value (empty text, false,
// -1, "WinUnknow").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "form/form.h"

namespace kw {

// The Windows classes; all but the first are also [Setup] keys that allow or
// forbid the class.
inline constexpr const char* kWinUnknown = "WinUnknow";
inline constexpr const char* kWinNT = "WinNT";
inline constexpr const char* kWin9x = "Win9x";
inline constexpr const char* kWin2000 = "Win2000";
inline constexpr const char* kWinXP = "WinXP";
inline constexpr const char* kWinSrv2003 = "WinSrv2003";
inline constexpr const char* kWinVista = "WinVista";
inline constexpr const char* kWin7 = "Win7";
inline constexpr const char* kWin8 = "Win8";

inline constexpr uint32_t kPlatformWin9x = 1;
inline constexpr uint32_t kPlatformNT = 2;

// The class of a reported version: by major and minor version only (and, for
// 4.0 and 5.2, the platform and WOW64), so server editions fall into the class
// of their desktop twin and later versions into "Win8".
const char* WindowsClassOf(const std::optional<OsVersion>& version, bool wow64);

// A 32-bit setup on 64-bit Windows.
bool IsWow64(TForm1& form);
const char* GetWindowsClass(TForm1& form);
// "user": registered owner; "company": registered organisation; otherwise
// empty.
std::string GetRegisteredInfo(TForm1& form, const std::string& kind);
// Administrators or Power Users; everyone on Windows 9x.
bool IsAdmin(TForm1& form);
// Process id of the first running process with that executable name (on NT
// only the file-name part of `name` counts, letter case ignored); -1 when none.
int64_t FindProcess(TForm1& form, const std::string& name);
bool IsProcessRunning(TForm1& form, const std::string& name);
// Whether a well-known web site answers, within a few seconds.
bool IsInternetConnected(TForm1& form);

// The probe of IsInternetConnected and how long it may take.
inline constexpr const char* kInternetProbeUrl = "http://www.example.com/";
inline constexpr uint32_t kInternetProbeTimeoutMs = 5000;

}  // namespace kw
