// Facts about the running system and the process.
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

// Calls a "fill this buffer" function, growing the buffer when the result
// did not fit; the function returns the needed or the written length.
template <typename Fill>
std::string GrowingRead(Fill fill) {
  // Starts at MAX_PATH + 1 characters and grows at most three times within the four attempts.
  std::vector<char> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    // 0 is these functions' failure result and comes back as an empty string.
    if (length == 0) return {};
    // A length below the buffer size counts the written characters without the zero; otherwise it
    // is the size needed. Example: a 300-character temp path in a 261-character buffer returns
    // 301, the buffer grows to 302, and the next call returns 300.
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
  return {};
}

SYSTEMTIME ToSystemTime(const LocalDateTime& when) {
  // Field by field; wDayOfWeek stays zero.
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(when.year);
  t.wMonth = static_cast<WORD>(when.month);
  t.wDay = static_cast<WORD>(when.day);
  t.wHour = static_cast<WORD>(when.hour);
  t.wMinute = static_cast<WORD>(when.minute);
  t.wSecond = static_cast<WORD>(when.second);
  t.wMilliseconds = static_cast<WORD>(when.millisecond);
  return t;
}

// "S-1-5-32-544": the text form of a SID, built from its parts (the
// conversion function is missing on the oldest systems).
std::string SidText(PSID sid) {
  // The authority is six bytes, most significant first; folding them gives its number. Example:
  // {0,0,0,0,0,5} gives 5, so the text begins "S-1-5".
  const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
  uint64_t value = 0;
  for (const BYTE part : authority->Value) value = value << 8 | part;
  std::string text = "S-1-";
  text += std::to_string(value);
  // Each subauthority is appended in decimal; subauthorities 32 and 544 give "S-1-5-32-544".
  const UCHAR count = *::GetSidSubAuthorityCount(sid);
  for (UCHAR i = 0; i < count; ++i) {
    text += '-';
    text += std::to_string(*::GetSidSubAuthority(sid, i));
  }
  return text;
}

}  // namespace

std::string WinSystem::ModulePath() {
  // GetModuleFileNameA returns the buffer size when the path was cut.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    // A null module means the running program's own executable.
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    // The buffer doubles from MAX_PATH: 260, 520, 1040 and so on up to 33280. A path cut even at
    // that size gives an empty string.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> WinSystem::Arguments() {
  // The C runtime splits the command line the way every Windows program does.
  std::vector<std::string> args;
  // Starts at 1 to skip the program's own name; a null entry becomes an empty string.
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i] != nullptr ? __argv[i] : "");
  return args;
}

std::string WinSystem::TempPath() {
  return GrowingRead([](char* b, DWORD n) { return ::GetTempPathA(n, b); });
}

std::string WinSystem::WindowsFolder() {
  return GrowingRead([](char* b, DWORD n) { return static_cast<DWORD>(::GetWindowsDirectoryA(b, n)); });
}

std::string WinSystem::SystemFolder() {
  return GrowingRead([](char* b, DWORD n) { return static_cast<DWORD>(::GetSystemDirectoryA(b, n)); });
}

std::optional<std::string> WinSystem::SpecialFolder(int csidl) {
  // Cached per WinSystem. Only successful lookups are stored, so a failure is asked again on the
  // next call.
  if (const auto found = specialFolders_.find(csidl); found != specialFolders_.end()) return found->second;
  static const auto location =
      SystemFunction<decltype(&::SHGetSpecialFolderLocation)>("shell32.dll", "SHGetSpecialFolderLocation");
  static const auto pathOf = SystemFunction<decltype(&::SHGetPathFromIDListA)>("shell32.dll", "SHGetPathFromIDListA");
  LPITEMIDLIST list = nullptr;
  if (location == nullptr || pathOf == nullptr) return std::nullopt;
  if (FAILED(location(nullptr, csidl, &list)) || list == nullptr) return std::nullopt;
  // The PidlHandle frees the item list on every return below.
  PidlHandle pidl(list);
  char path[MAX_PATH];
  if (!pathOf(pidl.Get(), path)) return std::nullopt;
  // Stores the path in the cache and returns the stored copy.
  return specialFolders_[csidl] = path;
}

std::optional<std::string> WinSystem::EnvironmentVariable(const std::string& name) {
  std::vector<char> buffer(260);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < buffer.size()) return std::string(buffer.data(), length);
    // The size needed includes the zero, so the next call fits unless the variable grew in
    // between.
    buffer.resize(length + 1);  // too small: the length needed came back
  }
  // A variable that kept outgrowing the buffer over four attempts is reported as missing.
  return std::nullopt;
}

uint16_t WinSystem::SystemDefaultLangId() { return ::GetSystemDefaultLangID(); }

LocalDateTime WinSystem::Now() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::string WinSystem::FormatShortDate(const LocalDateTime& when) {
  const SYSTEMTIME t = ToSystemTime(when);
  char text[128];
  const int length = ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, sizeof text);
  return length > 0 ? std::string(text) : std::string();
}

std::string WinSystem::FormatLongTime(const LocalDateTime& when) {
  const SYSTEMTIME t = ToSystemTime(when);
  char text[128];
  const int length = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, text, sizeof text);
  return length > 0 ? std::string(text) : std::string();
}

// Milliseconds since the system started, so two runs started in the same millisecond get the same
// seed.
uint32_t WinSystem::RandomSeed() { return ::GetTickCount(); }

void WinSystem::SleepMs(uint32_t milliseconds) { ::Sleep(milliseconds); }

namespace {

// A thread running one piece of work (none: the work is done); waited for
// at the latest when destroyed.
class ThreadTask final : public ITask {
 public:
  // thread may be null when CreateThread failed; Wait then returns at once.
  explicit ThreadTask(HANDLE thread) : thread_(thread) {}
  ~ThreadTask() override { Wait(); }
  void Wait() override {
    if (thread_) ::WaitForSingleObject(thread_.Get(), INFINITE);
    // Closing the handle makes a second Wait, such as the destructor's, return at once.
    thread_.Reset();
  }

 private:
  KernelHandle thread_;
};

DWORD WINAPI RunWork(void* work) {
  static_cast<IWork*>(work)->Run();
  return 0;
}

}  // namespace

std::unique_ptr<ITask> WinSystem::RunBeside(IWork& work) {
  // The work is passed by address, not copied, so it must outlive the task's Wait or destruction.
  HANDLE thread = ::CreateThread(nullptr, 0, RunWork, &work, 0, nullptr);
  // With no thread the work runs on the caller's thread before returning, and the returned task is
  // already finished.
  if (thread == nullptr) work.Run();
  return std::make_unique<ThreadTask>(thread);
}

std::optional<bool> WinSystem::TokenMembership(uint32_t groupRid) {
  using CheckFn = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
  // Windows 2000 and later; Windows NT 4 has neither the function nor a
  // version of 5 or more.
  const auto check = LookUp<CheckFn>(::GetModuleHandleA("advapi32.dll"), "CheckTokenMembership");
  // The low byte of GetVersion's low word is the major version.
  if (check == nullptr || LOBYTE(LOWORD(::GetVersion())) < 5) return std::nullopt;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID group = nullptr;
  // Builds the SID of the builtin domain's group groupRid; for example, 544 yields "S-1-5-32-544".
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, groupRid, 0, 0, 0, 0, 0, 0, &group)) {
    // A SID that cannot be built answers false, not nullopt.
    return false;
  }
  BOOL member = FALSE;
  // A null token makes the check use the thread's impersonation token if it has one, otherwise the
  // process's token.
  const bool ok = check(nullptr, group, &member) != 0;
  ::FreeSid(group);
  return ok && member;
}

std::optional<std::vector<TokenGroup>> WinSystem::TokenGroups() {
  HANDLE raw = nullptr;
  // TRUE opens the thread token with the process's own rights. ERROR_NO_TOKEN means the thread is
  // not impersonating, and only then is the process token used.
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
    if (::GetLastError() != ERROR_NO_TOKEN || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
      return std::nullopt;
    }
  }
  const KernelHandle token(raw);
  DWORD size = 0;
  // This first call only learns the size and is expected to fail with ERROR_INSUFFICIENT_BUFFER.
  if (!::GetTokenInformation(token.Get(), ::TokenGroups, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return std::nullopt;
  }
  if (size < sizeof(TOKEN_GROUPS)) return std::nullopt;
  // DWORD-aligned, as the SIDs inside need.
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (!::GetTokenInformation(token.Get(), ::TokenGroups, buffer.data(), size, &size)) return std::nullopt;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  std::vector<TokenGroup> result;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& group = groups->Groups[i];
    // Null or malformed SIDs are skipped; each kept group has its SID text and attribute flags.
    if (group.Sid != nullptr && ::IsValidSid(group.Sid)) result.push_back({SidText(group.Sid), group.Attributes});
  }
  return result;
}

bool WinSystem::DisableFsRedirection(void** oldState) {
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  auto disable = LookUp<DisableFn>(::GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection");
  // oldState is filled by the call and must go to RevertFsRedirection on the same thread; false
  // when the function is missing or refuses.
  return disable != nullptr && disable(oldState) != 0;
}

bool WinSystem::RevertFsRedirection(void* oldState) {
  using RevertFn = BOOL(WINAPI*)(PVOID);
  auto revert = LookUp<RevertFn>(::GetModuleHandleA("kernel32.dll"), "Wow64RevertWow64FsRedirection");
  // Takes the value DisableFsRedirection stored; false when the function is missing.
  return revert != nullptr && revert(oldState) != 0;
}

}  // namespace kw::win
