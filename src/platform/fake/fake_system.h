// System facts for the tests: every one a public member a test may change.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_registry.h"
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
  bool IsAdmin() override { return isAdmin; }
  bool DisableFsRedirection(void** oldState) override;
  bool RevertFsRedirection(void* oldState) override;
  bool RequestRestart() override {
    ++restartRequests;
    return restartAllowed;
  }
  bool EnableShutdownPrivilege() override {
    if (!shutdownPrivilegeHeld) return false;
    restartAllowed = true;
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
  bool isAdmin = true;

  // Sleeping advances nothing; it is only summed up.
  uint64_t sleptMs = 0;
  int sleepCalls = 0;
  // Redirection: calls counted, `redirectionOff` tells the state right now.
  bool redirectionAvailable = true;
  int disableRedirectionCalls = 0;
  int revertRedirectionCalls = 0;
  bool redirectionOff = false;
  // Restart: granted when allowed, or once the privilege was enabled.
  bool restartAllowed = true;
  bool shutdownPrivilegeHeld = true;
  int restartRequests = 0;
};

}  // namespace kw::fake
