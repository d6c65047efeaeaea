// System facts for the tests: every one a public member a test may change.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake_registry.h"
#include "platform/fake/change_journal.h"
#include "platform/platform.h"

namespace kw::fake {

class FakeSystem : public ISystem {
 public:
  FakeSystem();

  std::string ModulePath() override { return modulePath; }
  std::vector<std::string> Arguments() override { return arguments; }
  std::string TempPath() override { return tempPath; }
  std::string WindowsFolder() override { return windowsFolder; }
  std::string SystemFolder() override { return systemFolder; }
  std::optional<std::string> SpecialFolder(int csidl) override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  uint16_t SystemDefaultLangId() override { return langId; }
  LocalDateTime Now() override { return now; }
  std::string FormatShortDate(const LocalDateTime& when) override;  // "dd.mm.yyyy"
  std::string FormatLongTime(const LocalDateTime& when) override;   // "hh:mm:ss"
  uint32_t RandomSeed() override { return randomSeed; }
  void SleepMs(uint32_t milliseconds) override;
  // Does the work at once, so that every test run sees the same order.
  std::unique_ptr<ITask> RunBeside(IWork& work) override;
  std::optional<bool> TokenMembership(uint32_t groupRid) override;
  std::optional<std::vector<TokenGroup>> TokenGroups() override;
  bool DisableFsRedirection(void** oldState) override;
  bool RevertFsRedirection(void* oldState) override;
  bool RequestRestart() override {
    ++restartRequests;
    Note(journal, change::kRestartRequested, "Windows", {{"granted", restartAllowed ? "yes" : "no"}});
    return restartAllowed;
  }
  bool EnableShutdownPrivilege() override {
    if (!shutdownPrivilegeHeld) return false;
    restartAllowed = true;
    return true;
  }
  std::optional<OsVersion> Version() override { return version; }
  bool IsWow64() override { return isWow64; }
  std::optional<std::vector<ProcessEntry>> RunningProcesses() override;
  bool UrlOpens(const std::string& url, uint32_t timeoutMs) override;
  std::unique_ptr<IProcess> StartProcess(const std::string& commandLine, const std::string& folder,
                                         int showMode) override;

  void AskProcessesToClose(const std::string& exeName) override;
  bool EndProcesses(const std::string& exeName) override;
  uint32_t ProcessId() override { return processId; }
  bool WaitForProcessEnd(uint32_t id, uint32_t timeoutMs) override {
    waitedFor.push_back(id);
    sleptMs += timeoutMs;
    return true;
  }

  std::string modulePath = "C:\\Setup\\setup.exe";
  std::vector<std::string> arguments;
  std::string tempPath = "C:\\Users\\Test\\Temp\\";
  std::string windowsFolder = "C:\\Windows";
  std::string systemFolder = "C:\\Windows\\system32";
  std::map<int, std::string> specialFolders;  // CSIDL -> folder; defaults filled in
  std::map<std::string, std::string, NoCaseLess> environment;
  uint16_t langId = 1033;
  LocalDateTime now{2025, 3, 14, 9, 26, 53, 0};
  uint32_t randomSeed = 4242;
  // The token's groups: Everyone, Users, and Administrators when `isAdmin`,
  // unless `tokenGroups` lists them. Without `tokenMembershipCheck` the
  // system has no membership check (as Windows NT 4) and the engine must
  // read the groups itself (counted in `tokenGroupReads`).
  bool isAdmin = true;
  std::optional<std::vector<TokenGroup>> tokenGroups;
  bool tokenReadable = true;
  bool tokenMembershipCheck = true;
  int tokenGroupReads = 0;

  // Sleeping advances nothing; it is only summed up.
  uint64_t sleptMs = 0;
  int sleepCalls = 0;
  int tasksRun = 0;  // RunBeside calls
  // Redirection: calls counted, `redirectionOff` tells the state right now.
  bool redirectionAvailable = true;
  int disableRedirectionCalls = 0;
  int revertRedirectionCalls = 0;
  bool redirectionOff = false;
  // Restart: granted when allowed, or once the privilege was enabled.
  bool restartAllowed = true;
  bool shutdownPrivilegeHeld = true;
  int restartRequests = 0;

  // Windows 7, 64-bit (as FakeRegistry's default views).
  std::optional<OsVersion> version = OsVersion{6, 1, 2};
  bool isWow64 = true;
  std::vector<ProcessEntry> processes;
  bool processListFails = false;
  bool internetReachable = false;
  std::vector<std::string> probedUrls;
  uint32_t probeTimeoutMs = 0;  // the time-out of the last probe

  // Programs by path (the command line's first part, quotes removed). A
  // program not listed starts and ends at once.
  struct Program {
    bool starts = true;
    bool neverEnds = false;       // waits with a limit time out; waiting forever fails the test
    std::function<void()> onRun;  // what it does, when it is started
  };
  std::map<std::string, Program, NoCaseLess> programs;
  struct Started {
    std::string commandLine, folder;
    int showMode = 0;
  };
  std::vector<Started> started;  // every StartProcess that succeeded, in order
  // Where restart requests are noted; none when null.
  ChangeJournal* journal = nullptr;
  // Asked to close, the processes (in `processes`) of a name in
  // `closesWhenAsked` end; those of a name in `cannotBeEnded` survive
  // EndProcesses.
  std::set<std::string, NoCaseLess> closesWhenAsked, cannotBeEnded;
  std::vector<std::string> closeRequests, endRequests;
  uint32_t processId = 1234;
  std::vector<uint32_t> waitedFor;
 private:
  void RemoveProcesses(const std::string& exeName);
  std::vector<TokenGroup> Groups() const;
};

}  // namespace kw::fake
