#include "uninstall/uninstaller.h"

#include "base/text_util.h"
#include "base/command_line.h"
#include "uninstall/undo_actions.h"
#include "uninstall/uninstall_state.h"
#include "base/exit_codes.h"
#include "platform/admin_rights.h"

namespace kw::uninstall {

namespace {

constexpr const char* kMissingDataText = "The uninstall data cannot be found:\r\n";
constexpr const char* kMissingDataCaption = "Uninstall";
constexpr const char* kPartlyRemovedText = "Some items could not be removed:\r\n";
constexpr size_t kFailuresShown = 10;
constexpr uint32_t kParentWaitMs = 10000;
constexpr uint32_t kCloseWaitMs = 10000;
constexpr uint32_t kClosePollMs = 250;

// The value of "/NAME=value" among the arguments (name ignoring case).
std::optional<std::string> SwitchValue(const std::vector<std::string>& arguments, const std::string& prefix) {
  for (const std::string& argument : arguments) {
    if (argument.size() >= prefix.size() && EqualsNoCase(argument.substr(0, prefix.size()), prefix))
      return argument.substr(prefix.size());
  }
  return std::nullopt;
}

// A process of that executable name is running (some systems list full paths).
bool IsRunning(ISystem& system, const std::string& exeName) {
  const std::optional<std::vector<ProcessEntry>> processes = system.RunningProcesses();
  if (!processes) return false;
  for (const ProcessEntry& process : *processes) {
    if (EqualsNoCase(FileNameOf(process.exeName), exeName)) return true;
  }
  return false;
}

bool WaitUntilEnded(ISystem& system, const std::string& exeName) {
  for (uint32_t waited = 0; waited < kCloseWaitMs; waited += kClosePollMs) {
    if (!IsRunning(system, exeName)) return true;
    system.SleepMs(kClosePollMs);
  }
  return !IsRunning(system, exeName);
}

// The application must not hold its files: it is asked to close (after the
// user's OK), and ended when the installation says so. False when the user
// cancels.
bool CloseMainExecutable(UninstallState& state) {
  if (state.facts.mainExecutable.empty()) return true;
  const std::string name = FileNameOf(state.facts.mainExecutable);
  ISystem& system = state.os.system;
  while (IsRunning(system, name)) {
    LogLine(state, "Running: " + name);
    if (Ask(state, MessageText(state, kMsgCloseApplication), MsgButtons::OkCancel, MsgIcon::Warning, MsgResult::Ok) !=
        MsgResult::Ok)
      return false;
    system.AskProcessesToClose(name);
    if (WaitUntilEnded(system, name)) break;
    if (state.facts.forceClose && system.EndProcesses(name) && !IsRunning(system, name)) {
      LogLine(state, "Ended: " + name);
      break;
    }
    if (state.silent) {
      LogLine(state, "Still running: " + name);  // its files go at the next restart
      break;
    }
  }
  return true;
}

void Restart(ISystem& system) {
  if (system.RequestRestart()) return;
  if (system.EnableShutdownPrivilege()) system.RequestRestart();
}

// The temporary copy removes itself; a running program usually cannot, so
// the system does it at the next restart.
void RemoveTemporaryCopy(Platform& os) {
  const std::string self = os.system.ModulePath();
  const std::string temp = WithoutTrailingBackslash(os.system.TempPath());
  if (!EqualsNoCase(WithoutTrailingBackslash(FolderOf(self)), temp) ||
      !EqualsNoCase(FileNameOf(self), kTemporaryProgramName))
    return;
  if (!os.files.RemoveFile(self)) os.files.RemoveAtRestart(self);
}

int StartTemporaryCopy(Platform& os, const std::vector<std::string>& arguments) {
  const std::string self = os.system.ModulePath();
  const std::string folder = WithoutTrailingBackslash(FolderOf(self));
  const std::string copy = JoinPath(WithoutTrailingBackslash(os.system.TempPath()), kTemporaryProgramName);
  // Without its data, or when no copy can run, the program works where it is.
  if (!os.files.FileExists(JoinPath(folder, uninstall_data::kFileName)) || EqualsNoCase(self, copy) ||
      !os.files.CopyFileTo(self, copy, true))
    return Uninstall(os, folder, arguments);
  std::string commandLine = QuoteArgument(copy);
  commandLine += " ";
  commandLine += QuoteArgument(kSwitchFolder + folder);
  commandLine += " ";
  commandLine += kSwitchParent;
  commandLine += std::to_string(os.system.ProcessId());
  for (const std::string& argument : arguments) {
    commandLine += " ";
    commandLine += QuoteArgument(argument);
  }
  // The copy works in the temporary folder: a working folder inherited from
  // the first program, often the installation folder, would hold that folder
  // until the copy ends, and it could not be removed.
  if (!os.system.StartProcess(commandLine, os.system.TempPath(), kShowWindowNormal)) {
    os.files.RemoveFile(copy);
    return Uninstall(os, folder, arguments);
  }
  return kExitSuccess;
}

int Finish(UninstallState& state, int code) {
  std::string line = "Exit code: ";
  line += std::to_string(code);
  LogLine(state, line);
  SaveLog(state);
  return code;
}

}  // namespace

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // they stand before the closing quote
  return quoted + "\"";
}

int Uninstall(Platform& os, const std::string& folder, const std::vector<std::string>& arguments) {
  UninstallState state(os);
  state.folder = folder;
  state.logMode = FindSwitch(arguments, kSwitchLog) > 0;
  state.silent = FindSwitch(arguments, kSwitchSilent) > 0;
  const std::string dataFile = JoinPath(folder, uninstall_data::kFileName);
  LogLine(state, "Uninstall: " + folder);
  if (!os.files.FileExists(dataFile)) {
    LogLine(state, "Error data file: " + dataFile);
    Ask(state, {.text = kMissingDataText + dataFile, .caption = kMissingDataCaption, .icon = MsgIcon::Error});
    return Finish(state, kExitCorruptSetup);
  }
  ReadUninstallData(state, dataFile);
  state.silent = state.silent || state.facts.silentMode;
  state.guard.Collect(os.system);
  LogLine(state, "Application: " + state.facts.appName + " " + state.facts.appVersion);

  if (state.facts.admin && !IsAdministrator(os.system)) {
    LogLine(state, "Administrative rights missing");
    Ask(state, MessageText(state, kMsgAdminRights), MsgButtons::Ok, MsgIcon::Error, MsgResult::Ok);
    return Finish(state, kExitRequirementNotMet);
  }
  if (Ask(state, MessageText(state, kMsgConfirm), MsgButtons::YesNo, MsgIcon::Question, MsgResult::Yes) !=
      MsgResult::Yes) {
    LogLine(state, "Declined");
    return Finish(state, kExitCancelled);
  }
  if (!CloseMainExecutable(state)) {
    LogLine(state, "Declined while the application was running");
    return Finish(state, kExitCancelled);
  }

  UndoEverything(state);

  if (state.failures.empty()) {
    Ask(state, MessageText(state, kMsgRemoved), MsgButtons::Ok, MsgIcon::Information, MsgResult::Ok);
  } else {
    // The success text would be untrue; say what is left instead.
    std::string text = kPartlyRemovedText;
    for (size_t i = 0; i < state.failures.size() && i < kFailuresShown; ++i) text += "\r\n" + state.failures[i];
    if (state.failures.size() > kFailuresShown) text += "\r\n...";
    Ask(state, text, MsgButtons::Ok, MsgIcon::Warning, MsgResult::Ok);
  }
  if (!state.facts.uninstallUrl.empty() && Ask(state, MessageText(state, kMsgVisitPage), MsgButtons::YesNo,
                                               MsgIcon::Question, MsgResult::No) == MsgResult::Yes) {
    os.shell.ShellOpen(state.facts.uninstallUrl, "", "");
  }
  if (state.restartNeeded || state.facts.restart) {
    LogLine(state, "Restart needed");
    // Never without the user: a silent uninstallation leaves it to them.
    if (Ask(state, MessageText(state, kMsgRestart), MsgButtons::YesNo, MsgIcon::Question, MsgResult::No) ==
        MsgResult::Yes)
      Restart(os.system);
  }
  return Finish(state, state.failures.empty() ? kExitSuccess : kExitInstalledWithErrors);
}

int RunUninstaller(Platform& os) {
  const std::vector<std::string> all = os.system.Arguments();
  const std::optional<std::string> folder = SwitchValue(all, kSwitchFolder);
  if (!folder) return StartTemporaryCopy(os, all);

  std::vector<std::string> arguments;
  for (const std::string& argument : all) {
    if (!SwitchValue({argument}, kSwitchFolder) && !SwitchValue({argument}, kSwitchParent))
      arguments.push_back(argument);
  }
  // The first program must be gone before its file can be removed.
  if (const std::optional<std::string> parent = SwitchValue(all, kSwitchParent)) {
    if (const std::optional<int32_t> id = ParseInteger(*parent); id && *id > 0)
      os.system.WaitForProcessEnd(static_cast<uint32_t>(*id), kParentWaitMs);
  }
  const int code = Uninstall(os, WithoutTrailingBackslash(*folder), arguments);
  RemoveTemporaryCopy(os);
  return code;
}

}  // namespace kw::uninstall
