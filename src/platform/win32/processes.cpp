// Processes by executable name: asking them to close and ending them; the
// running program's own id and waiting for another to end.
#include <set>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

// The ids of the other processes whose executable has that file name
// (letter case ignored; some systems list a full path).
std::set<DWORD> ProcessIds(WinSystem& system, const std::string& exeName) {
  std::set<DWORD> ids;
  for (const ProcessEntry& entry : system.RunningProcesses().value_or(std::vector<ProcessEntry>{})) {
    const size_t slash = entry.exeName.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? entry.exeName : entry.exeName.substr(slash + 1);
    if (::lstrcmpiA(name.c_str(), exeName.c_str()) == 0 && entry.id != ::GetCurrentProcessId()) ids.insert(entry.id);
  }
  return ids;
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM ids) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (reinterpret_cast<const std::set<DWORD>*>(ids)->count(owner) != 0) ::PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void WinSystem::AskProcessesToClose(const std::string& exeName) {
  const std::set<DWORD> ids = ProcessIds(*this, exeName);
  if (!ids.empty()) ::EnumWindows(CloseWindowOf, reinterpret_cast<LPARAM>(&ids));
}

bool WinSystem::EndProcesses(const std::string& exeName) {
  bool all = true;
  for (const DWORD id : ProcessIds(*this, exeName)) {
    KernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process || !::TerminateProcess(process.Get(), 1)) {
      all = false;
      continue;
    }
    ::WaitForSingleObject(process.Get(), 5000);
  }
  return all;
}

uint32_t WinSystem::ProcessId() { return ::GetCurrentProcessId(); }

bool WinSystem::WaitForProcessEnd(uint32_t processId, uint32_t timeoutMs) {
  KernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return true;  // already gone
  return ::WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace kw::win
