// Finish-page actions: restarting the computer and opening what the user chose to see.
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/window_system.h"

#include <shellapi.h>

namespace kw::win {

bool WinSystem::RequestRestart() { return ExitWindowsEx(EWX_REBOOT, 0) != FALSE; }

bool WinSystem::EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  KernelHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
  // The call succeeds even when the token lacks the privilege; the error code tells.
  return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

}  // namespace kw::win

namespace kw::win {

bool WinShell::ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                         int showMode) {
  StartOle();
  static const auto execute = SystemFunction<decltype(&::ShellExecuteA)>("shell32.dll", "ShellExecuteA");
  if (execute == nullptr) return false;
  const char* params = parameters.empty() ? nullptr : parameters.c_str();
  const char* directory = folder.empty() ? nullptr : folder.c_str();
  const HINSTANCE result = execute(nullptr, "open", file.c_str(), params, directory, showMode);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace kw::win
