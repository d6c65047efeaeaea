/*
 * Gives the tests a fixed Windows machine whose every answer comes from public members of
 * FakeSystem: the test profile's folders and environment, locale-free date and time text, and
 * process, token, redirection and restart behaviour. Nothing here waits or runs in the background.
 * SleepMs, WaitForProcessEnd and a never-ending process's Wait only add to sleptMs, RunBeside runs
 * the work before it returns, and StartProcess runs a program's onRun during the call. Both token
 * queries derive from the one list built by Groups, so TokenGroups and TokenMembership always
 * agree.
 */
#include "platform/fake/fake_system.h"

#include <cstdio>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/text_util.h"

namespace kw::fake {

namespace {
constexpr const char* kProfile = "C:\\Users\\Test";
constexpr const char* kRoaming = "C:\\Users\\Test\\AppData\\Roaming";
constexpr const char* kStartMenu = "C:\\Users\\Test\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
constexpr const char* kCommonStartMenu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
// The states handed out by DisableFsRedirection: as on Windows, the state
// tells what redirection was before, so that nested switches undo in order.
int redirectionWasOn, redirectionWasOff;
}  // namespace

// Fills the defaults the header promises. A test may change or erase entries afterwards, because
// SpecialFolder and EnvironmentVariable read the maps on every call.
FakeSystem::FakeSystem() {
  // Copied into std::string so that + can append subfolders to each base.
  const std::string profile = kProfile, roaming = kRoaming, startMenu = kStartMenu,
                    commonStartMenu = kCommonStartMenu;
  specialFolders = {
      {0, profile + "\\Desktop"},                          // CSIDL_DESKTOP
      {2, startMenu + "\\Programs"},                       // CSIDL_PROGRAMS
      {5, profile + "\\Documents"},                        // CSIDL_PERSONAL
      {6, profile + "\\Favorites"},                        // CSIDL_FAVORITES
      {7, startMenu + "\\Programs\\Startup"},              // CSIDL_STARTUP
      {9, roaming + "\\Microsoft\\Windows\\SendTo"},       // CSIDL_SENDTO
      {11, startMenu},                                     // CSIDL_STARTMENU
      {16, profile + "\\Desktop"},                         // CSIDL_DESKTOPDIRECTORY
      {20, "C:\\Windows\\Fonts"},                          // CSIDL_FONTS
      {21, roaming + "\\Microsoft\\Windows\\Templates"},   // CSIDL_TEMPLATES
      {22, commonStartMenu},                               // CSIDL_COMMON_STARTMENU
      {23, commonStartMenu + "\\Programs"},                // CSIDL_COMMON_PROGRAMS
      {24, commonStartMenu + "\\Programs\\Startup"},       // CSIDL_COMMON_STARTUP
      {25, "C:\\Users\\Public\\Desktop"},                  // CSIDL_COMMON_DESKTOPDIRECTORY
      {26, roaming},                                       // CSIDL_APPDATA
      {28, profile + "\\AppData\\Local"},                  // CSIDL_LOCAL_APPDATA
      {31, "C:\\Users\\Public\\Favorites"},                // CSIDL_COMMON_FAVORITES
      {35, "C:\\ProgramData"},                             // CSIDL_COMMON_APPDATA
      {36, "C:\\Windows"},                                 // CSIDL_WINDOWS
      {37, "C:\\Windows\\system32"},                       // CSIDL_SYSTEM
      {38, "C:\\Program Files"},                           // CSIDL_PROGRAM_FILES
      {40, profile},                                       // CSIDL_PROFILE
      {43, "C:\\Program Files\\Common Files"},             // CSIDL_PROGRAM_FILES_COMMON
      {46, "C:\\Users\\Public\\Documents"},                // CSIDL_COMMON_DOCUMENTS
  };
  // The map compares names with NoCaseLess, so a lookup of "temp" or "WINDIR" finds these entries
  // as Windows would.
  environment = {
      {"TEMP", "C:\\Users\\Test\\Temp"},
      {"TMP", "C:\\Users\\Test\\Temp"},
      {"windir", "C:\\Windows"},
      {"SystemRoot", "C:\\Windows"},
      {"SystemDrive", "C:"},
      {"ProgramFiles", "C:\\Program Files"},
      {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
      {"ProgramData", "C:\\ProgramData"},
      {"USERPROFILE", profile},
      {"APPDATA", roaming},
      {"LOCALAPPDATA", profile + "\\AppData\\Local"},
      {"USERNAME", "Test"},
      {"COMPUTERNAME", "TESTPC"},
  };
}

// nullopt for any CSIDL not in the map, whether it was never listed or a test erased it.
std::optional<std::string> FakeSystem::SpecialFolder(int csidl) {
  const auto it = specialFolders.find(csidl);
  if (it == specialFolders.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakeSystem::EnvironmentVariable(const std::string& name) {
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

// Always day.month.year with zero padding, whatever langId says.
std::string FakeSystem::FormatShortDate(const LocalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", when.day, when.month, when.year);
  return text;
}

// For hour 9, minute 5 and second 3 this gives "09:05:03".
std::string FakeSystem::FormatLongTime(const LocalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return text;
}

// No real time passes; tests read the total in sleptMs and the count in sleepCalls.
void FakeSystem::SleepMs(uint32_t milliseconds) {
  sleptMs += milliseconds;
  ++sleepCalls;
}

// Done's Wait returns at once because the work has already finished on the caller's thread by the
// time the task is handed back.
std::unique_ptr<ITask> FakeSystem::RunBeside(IWork& work) {
  struct Done final : ITask {
    void Wait() override {}
  };
  ++tasksRun;
  work.Run();
  return std::make_unique<Done>();
}

// Counted even when it fails, and on failure neither oldState nor redirectionOff changes. The
// first call hands out &redirectionWasOn, and a nested call made while already off hands out
// &redirectionWasOff. The variables' values are never read; only their addresses serve as tokens.
bool FakeSystem::DisableFsRedirection(void** oldState) {
  ++disableRedirectionCalls;
  if (!redirectionAvailable) return false;
  if (oldState) *oldState = redirectionOff ? &redirectionWasOff : &redirectionWasOn;
  redirectionOff = true;
  return true;
}

// Reverting the inner token of two nested calls leaves redirection off, and reverting the outer
// one then turns it back on. Any pointer that DisableFsRedirection did not hand out is refused.
bool FakeSystem::RevertFsRedirection(void* oldState) {
  ++revertRedirectionCalls;
  if (!redirectionAvailable || (oldState != &redirectionWasOn && oldState != &redirectionWasOff)) return false;
  redirectionOff = oldState == &redirectionWasOff;
  return true;
}

// Hands back a copy, so the engine cannot change the test's list through it.
std::optional<std::vector<ProcessEntry>> FakeSystem::RunningProcesses() {
  if (processListFails) return std::nullopt;
  return processes;
}

// Notes the url and overwrites the last time-out, but the answer depends only on
// internetReachable.
bool FakeSystem::UrlOpens(const std::string& url, uint32_t timeoutMs) {
  probedUrls.push_back(url);
  probeTimeoutMs = timeoutMs;
  return internetReachable;
}

namespace {
// Keeps a reference to the FakeSystem, so it must not outlive it.
class FakeProcess : public IProcess {
 public:
  FakeProcess(FakeSystem& system, bool neverEnds, std::string commandLine)
      : system_(system), neverEnds_(neverEnds), commandLine_(std::move(commandLine)) {}
  // The wait is noted before it is answered, so the journal also shows waits that time out.
  bool Wait(uint32_t milliseconds) override {
    Note(system_.journal, change::kProgramAwaited, commandLine_,
         {{"limit", milliseconds == kWaitForever ? "none" : std::to_string(milliseconds) + " ms"},
          {"ended", neverEnds_ ? "no" : "yes"}});
    if (!neverEnds_) return true;
    // Throwing makes the test fail instead of hanging.
    if (milliseconds == kWaitForever) throw std::logic_error("waits forever for a program that never ends");
    system_.sleptMs += milliseconds;
    return false;
  }

 private:
  FakeSystem& system_;
  bool neverEnds_;
  std::string commandLine_;
};

std::string ProgramOf(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    const size_t end = commandLine.find('"', 1);
    return commandLine.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}
}  // namespace

std::unique_ptr<IProcess> FakeSystem::StartProcess(const std::string& commandLine, const std::string& folder,
                                                   int showMode) {
  // An unlisted program gets a default Program, which starts and ends at once.
  const auto it = programs.find(ProgramOf(commandLine));
  const Program program = it == programs.end() ? Program{} : it->second;
  // A program that does not start is neither recorded nor noted.
  if (!program.starts) return nullptr;
  started.push_back({commandLine, folder, showMode});
  Note(journal, change::kProgramStarted, commandLine, {{"folder", folder}, {"show", std::to_string(showMode)}});
  // onRun runs after the start is recorded and before the process object exists, so its effects
  // come before any Wait.
  if (program.onRun) program.onRun();
  return std::make_unique<FakeProcess>(*this, program.neverEnds, commandLine);
}

void FakeSystem::AskProcessesToClose(const std::string& exeName) {
  closeRequests.push_back(exeName);
  // The request is always recorded, but only names listed in closesWhenAsked actually leave
  // processes.
  if (closesWhenAsked.count(exeName) != 0) RemoveProcesses(exeName);
}

bool FakeSystem::EndProcesses(const std::string& exeName) {
  endRequests.push_back(exeName);
  // The request is recorded and false is returned, and the processes stay in the list.
  if (cannotBeEnded.count(exeName) != 0) return false;
  RemoveProcesses(exeName);
  return true;
}

void FakeSystem::RemoveProcesses(const std::string& exeName) {
  // Matched without regard to case, as closesWhenAsked and cannotBeEnded are.
  std::erase_if(processes, [&](const ProcessEntry& entry) { return EqualsNoCase(entry.exeName, exeName); });
}

std::vector<TokenGroup> FakeSystem::Groups() const {
  // A set tokenGroups replaces the default list entirely, and isAdmin is then ignored.
  if (tokenGroups) return *tokenGroups;
  constexpr uint32_t kEnabled = 0x7;  // mandatory, enabled by default, enabled
  std::vector<TokenGroup> groups = {{"S-1-1-0", kEnabled}, {"S-1-5-32-545", kEnabled}};
  // The Administrators group is added only when isAdmin is set.
  if (isAdmin) groups.push_back({"S-1-5-32-544", kEnabled});
  return groups;
}

std::optional<std::vector<TokenGroup>> FakeSystem::TokenGroups() {
  // Counted before the readability check, so failed reads are counted too.
  ++tokenGroupReads;
  if (!tokenReadable) return std::nullopt;
  return Groups();
}

std::optional<bool> FakeSystem::TokenMembership(uint32_t groupRid) {
  if (!tokenMembershipCheck) return std::nullopt;
  // What the system's check answers: the group is there, enabled, and not
  // only for denying access.
  const std::string sid = "S-1-5-32-" + std::to_string(groupRid);
  for (const TokenGroup& group : Groups()) {
    // A group listed without the enabled bit 0x4, or with the deny-only bit 0x10, gives false,
    // just as an absent group does.
    if (group.sid == sid && (group.attributes & 0x4) != 0 && (group.attributes & 0x10) == 0) return true;
  }
  return false;
}

}  // namespace kw::fake
