// What the setup's checks ask about the system: its version, WOW64, the
// running processes, the reachability of an address; and starting programs.
#include "platform/win32/win32_platform.h"  // <windows.h> before the headers that need it

#include <tlhelp32.h>
#include <wininet.h>

#include <memory>
#include <vector>

#include "platform/win32/handles.h"

namespace kw::win {

namespace {

class WinProcess final : public IProcess {
 public:
  explicit WinProcess(KernelHandle process) : process_(std::move(process)) {}
  bool Wait(uint32_t milliseconds) override {
    const DWORD limit = milliseconds == kWaitForever ? INFINITE : milliseconds;
    return ::WaitForSingleObject(process_.Get(), limit) == WAIT_OBJECT_0;
  }

 private:
  KernelHandle process_;
};

// The address probe runs in a thread of its own so that the setup waits no
// longer than its time-out, whatever name resolution or a proxy do. When the
// time-out passes first, the thread finishes alone and frees what it shares.
struct UrlProbe {
  std::string url;
  LONG opened = 0;
  LONG references = 2;  // the waiting caller and the thread
  void Release() {
    if (::InterlockedDecrement(&references) == 0) delete this;
  }
};

using InternetOpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetOpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using InternetSetOptionFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);

constexpr const char* kAgent = "Setup";

DWORD WINAPI ProbeThread(void* parameter) {
  UrlProbe* probe = static_cast<UrlProbe*>(parameter);
  LibraryHandle wininet = LoadSystemLibrary("wininet.dll");
  auto open = LookUp<InternetOpenFn>(wininet.Get(), "InternetOpenA");
  auto openUrl = LookUp<InternetOpenUrlFn>(wininet.Get(), "InternetOpenUrlA");
  auto close = LookUp<InternetCloseHandleFn>(wininet.Get(), "InternetCloseHandle");
  auto setOption = LookUp<InternetSetOptionFn>(wininet.Get(), "InternetSetOptionA");
  if (open != nullptr && openUrl != nullptr && close != nullptr) {
    if (HINTERNET root = open(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)) {
      if (setOption != nullptr) {
        // Let the library give up too, so that the thread does not linger.
        DWORD timeout = 10000;
        setOption(root, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        setOption(root, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
      }
      if (HINTERNET url = openUrl(root, probe->url.c_str(), nullptr, 0, 0, 0)) {
        ::InterlockedExchange(&probe->opened, 1);
        close(url);
      }
      close(root);
    }
  }
  probe->Release();
  return 0;
}

}  // namespace

std::optional<OsVersion> WinSystem::Version() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;  // the basic 148-byte form
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExA(&info)) return std::nullopt;
#pragma GCC diagnostic pop
  return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwPlatformId};
}

bool WinSystem::IsWow64() {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64 = LookUp<IsWow64Fn>(::GetModuleHandleA("kernel32"), "IsWow64Process");
  BOOL result = FALSE;
  // A failing call is answered like a system without WOW64.
  return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &result) && result;
}

std::optional<std::vector<ProcessEntry>> WinSystem::RunningProcesses() {
  KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
  if (!snapshot) return std::nullopt;
  std::vector<ProcessEntry> processes;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry)) {
    processes.push_back({entry.szExeFile, entry.th32ProcessID});
  }
  return processes;
}

bool WinSystem::UrlOpens(const std::string& url, uint32_t timeoutMs) {
  auto* probe = new UrlProbe;
  probe->url = url;
  KernelHandle thread(::CreateThread(nullptr, 0, ProbeThread, probe, 0, nullptr));
  if (!thread) {
    delete probe;
    return false;
  }
  const bool ended = ::WaitForSingleObject(thread.Get(), timeoutMs) == WAIT_OBJECT_0;
  const bool opened = ended && ::InterlockedCompareExchange(&probe->opened, 0, 0) == 1;
  probe->Release();
  return opened;
}

// The longest current folder a process can be given, its trailing backslash
// included: MAX_PATH less the terminating zero and one spare character.
constexpr size_t kMaxCurrentFolder = MAX_PATH - 1;

// A folder too long to be a current folder (a deep installation folder) is
// given in its short form, which names the same folder; empty when even that
// does not fit.
std::string UsableCurrentFolder(const std::string &folder) {
  if (folder.size() <= kMaxCurrentFolder) return folder;
  const DWORD needed = ::GetShortPathNameA(folder.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::vector<char> buffer(needed + 1);
  const DWORD length = ::GetShortPathNameA(folder.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size() || length > kMaxCurrentFolder) return {};
  return std::string(buffer.data(), length);
}

std::unique_ptr<IProcess>
WinSystem::StartProcess(const std::string &commandLine,
                        const std::string &folder, int showMode) {
  const std::string directory = folder.empty() ? folder : UsableCurrentFolder(folder);
  if (!folder.empty() && directory.empty()) return nullptr;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showMode);
  PROCESS_INFORMATION info{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup,
                        &info)) {
    return nullptr;
  }
  ::CloseHandle(info.hThread);
  return std::make_unique<WinProcess>(KernelHandle(info.hProcess));
}

}  // namespace kw::win
