// The order in which the recorded changes are undone, and the commands the
// setup recorded for the uninstallation.
#include "script/records.h"
#include "script/show_modes.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"
#include "uninstall/uninstaller.h"

namespace kw::uninstall {

namespace {

using namespace uninstall_data;

constexpr const char* kEnvironmentArea = "Environment";  // of the setting-change broadcast

struct UndoStep {
  const char* section;
  void (*undo)(UninstallState&, const std::string&);
};

// Reverse order of the installation's stages; within a section the lines
// are undone last first.
constexpr UndoStep kUndoOrder[] = {
    {kWallpaper, UndoWallpaper},
    {kScreenSaver, UndoScreenSaver},
    {kTypeLibrary, UndoTypeLibrary},
    {kActiveX, UndoComServer},
    {kFonts, UndoFont},
    {kEnvironment, UndoEnvironment},
    {kIniValues, UndoIniValue},
    {kRegistryValues, UndoRegistryValue},
    {kRegistryKeys, UndoRegistryKey},
    {kFiles, UndoFile},
};

}  // namespace

const std::vector<const char*>& RecordedSections() {
  static const std::vector<const char*> sections = [] {
    std::vector<const char*> names{kExecBefore};
    for (const UndoStep& step : kUndoOrder) names.push_back(step.section);
    names.push_back(kFolders);
    names.push_back(kExecAfter);
    return names;
  }();
  return sections;
}

void RunRecordedCommand(UninstallState& state, const std::string& line) {
  const std::optional<CommandLine> command = ParseCommandLine(line);
  if (!command) return;
  const std::string& parameters = command->parameters;
  const int show = ShowModeOf(command->show);
  const bool wait = IsYes(command->wait);
  // As the setup runs its commands: the program quoted, in its own folder.
  std::string commandLine = "\"" + command->program + "\"";
  if (!parameters.empty()) commandLine += " " + parameters;
  const std::string folder = FolderOf(command->program);
  // A program runs (and is waited for when asked); anything else, such as a
  // document, is opened by the shell. As in the setup, a command that cannot
  // be started is passed over.
  if (std::unique_ptr<IProcess> process = state.os.system.StartProcess(commandLine, folder, show)) {
    if (wait) process->Wait(IProcess::kWaitForever);
  } else if (!state.os.shell.ShellOpen(command->program, parameters, folder)) {
    LogLine(state, "Command not started: " + command->program);
    return;
  }
  LogLine(state, "Command run: " + commandLine);
}

void UndoEverything(UninstallState& state) {
  for (const std::string& line : state.records[kExecBefore]) RunRecordedCommand(state, line);
  for (const UndoStep& step : kUndoOrder) {
    const std::vector<std::string>& lines = state.records[step.section];
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) step.undo(state, *it);
    if (lines.empty()) continue;
    // One announcement for the whole section.
    if (std::string(step.section) == kFonts) state.os.shell.BroadcastFontChange();
    if (std::string(step.section) == kEnvironment) state.os.shell.BroadcastSettingChange(kEnvironmentArea);
  }
  RemoveFolders(state, state.records[kFolders]);
  for (const std::string& line : state.records[kExecAfter]) RunRecordedCommand(state, line);
}

}  // namespace kw::uninstall
