// The order in which the recorded changes are undone, and the commands the
// setup recorded for the uninstallation.
#include "script/records.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"
#include "uninstall/uninstaller.h"

namespace kw::uninstall {

namespace {

constexpr const char* kFolders = "Folders";
constexpr const char* kFonts = "Fonts";
constexpr const char* kEnvironment = "Environment";
constexpr const char* kEnvironmentArea = "Environment";

struct UndoStep {
  const char* section;
  void (*undo)(UninstallState&, const std::string&);
};

// Reverse order of the installation's stages; within a section the lines
// are undone last first.
constexpr UndoStep kUndoOrder[] = {
    {"Wallpaper", UndoWallpaper},
    {"ScreenSaver", UndoScreenSaver},
    {"TypeLibrary", UndoTypeLibrary},
    {"ActiveX", UndoComServer},
    {kFonts, UndoFont},
    {kEnvironment, UndoEnvironment},
    {"INIValues", UndoIniValue},
    {"RegistryValues", UndoRegistryValue},
    {"RegistryKeys", UndoRegistryKey},
    {"Files", UndoFile},
};

// Show commands (SW_ values) by the names the setup records.
int ShowCommandOf(const std::string& mode) {
  const std::string upper = ToUpper(mode);
  if (upper == "MAXIMIZE") return 3;
  if (upper == "MINIMIZE") return 2;
  if (upper == "HIDE") return 0;
  return 1;
}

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
  const std::vector<std::string> fields = SplitRecord(line);
  if (fields.empty() || fields[0].empty()) return;
  const std::string parameters = fields.size() > 1 ? fields[1] : "";
  const int show = ShowCommandOf(fields.size() > 2 ? fields[2] : "");
  const bool wait = fields.size() > 3 && IsYes(fields[3]);
  std::string commandLine = QuoteArgument(fields[0]);
  if (!parameters.empty()) commandLine += " " + parameters;
  // A program runs (and is waited for when asked); anything else, such as a
  // document, is opened by the shell. As in the setup, a command that cannot
  // be started is passed over.
  if (std::unique_ptr<IProcess> process = state.os.system.StartProcess(commandLine, "", show)) {
    if (wait) process->Wait(IProcess::kWaitForever);
  } else if (!state.os.shell.ShellOpen(fields[0], parameters, "")) {
    LogLine(state, "Command not started: " + fields[0]);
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
