/*
 * Answers questions about the running Windows system through the form's OS services: version
 * class, registered owner or organisation, administrator rights, running processes and Internet
 * reach. Most answers start from the reported OS version, whose platform id separates Windows 9x
 * from NT and picks the registry key and the process-name rule. Every query goes to the system
 * afresh; nothing is kept between calls.
 */
#include "checks/system_info.h"

#include "base/text_util.h"
#include "platform/admin_rights.h"

namespace kw {

namespace {
constexpr const char* kNtCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* k9xCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}  // namespace

// Checks go by major and minor version in order; for example 4.10 and 4.90 both give "Win9x",
// while 4.0 is split by platform id into "WinNT" or "Win9x".
const char* WindowsClassOf(const std::optional<OsVersion>& version, bool wow64) {
  if (!version) return kWinUnknown;
  const uint32_t major = version->major, minor = version->minor;
  if (major == 4 && minor == 0) return version->platformId == kPlatformNT ? kWinNT : kWin9x;
  if (major == 4 && (minor == 10 || minor == 90)) return kWin9x;
  if (major == 5 && minor == 0) return kWin2000;
  if (major == 5 && minor == 1) return kWinXP;
  if (major == 5 && minor == 2) return wow64 ? kWinXP : kWinSrv2003;  // XP x64 reports 5.2
  if (major == 6 && minor == 0) return kWinVista;
  if (major == 6 && minor == 1) return kWin7;
  if (major == 6 && minor == 2) return kWin8;
  if (major == 7) return kWin8;
  return kWinUnknown;
}

bool IsWow64(TForm1& form) { return form.os.system.IsWow64(); }

const char* GetWindowsClass(TForm1& form) {
  const std::optional<OsVersion> version = form.os.system.Version();
  // WOW64 only matters for 5.2; ask only then.
  const bool wow64 = version && version->major == 5 && version->minor == 2 && IsWow64(form);
  return WindowsClassOf(version, wow64);
}

std::string GetRegisteredInfo(TForm1& form, const std::string& kind) {
  // The comparison is case-sensitive, so any kind but these two exact lower-case words gives an
  // empty answer.
  const char* valueName = kind == "user" ? "RegisteredOwner" : kind == "company" ? "RegisteredOrganization" : nullptr;
  if (valueName == nullptr) return "";
  const std::optional<OsVersion> version = form.os.system.Version();
  const bool nt = version && version->platformId == kPlatformNT;
  auto key = form.os.registry.Open(RegRoot::LocalMachine, nt ? kNtCurrentVersionKey : k9xCurrentVersionKey, false,
                                   form.state.x64);
  if (!key) return "";
  const auto value = key->Query(valueName);
  // A value of another type, such as a number, answers as if it were missing.
  if (!value || (value->type != RegType::String && value->type != RegType::ExpandString)) return "";
  return value->text;
}

bool IsAdmin(TForm1& form) {
  // Windows 9x has no groups: every user may do everything.
  const std::optional<OsVersion> version = form.os.system.Version();
  if (version && version->platformId != kPlatformNT) return true;
  return IsAdministrator(form.os.system);
}

int64_t FindProcess(TForm1& form, const std::string& name) {
  const auto processes = form.os.system.RunningProcesses();
  // With no process list, the answer is "not found", the same as for a name that is not running.
  if (!processes) return -1;
  // Windows 9x lists full paths, NT only file names.
  const std::optional<OsVersion> version = form.os.system.Version();
  const uint32_t platform = version ? version->platformId : 0;
  // On an unknown platform the name becomes empty and the search ends with -1. On NT, for example,
  // "C:\App\Tool.exe" is looked for as "Tool.exe".
  const std::string wanted = platform == kPlatformWin9x ? name : platform == kPlatformNT ? FileNameOf(name) : "";
  if (wanted.empty()) return -1;
  // Both sides are upper-cased, so "tool.EXE" matches "TOOL.exe"; the first match in list order
  // wins.
  const std::string upperWanted = ToUpper(wanted);
  for (const ProcessEntry& process : *processes) {
    if (ToUpper(process.exeName) == upperWanted) return process.id;
  }
  return -1;
}

bool IsProcessRunning(TForm1& form, const std::string& name) { return FindProcess(form, name) != -1; }

bool IsInternetConnected(TForm1& form) { return form.os.system.UrlOpens(kInternetProbeUrl, kInternetProbeTimeoutMs); }

}  // namespace kw
