// The desktop, the components and the fonts a setup registered, and the
// system environment variables it changed.
#include "script/uninstall_format.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"

namespace kw::uninstall {

namespace {

constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kWallpaperValue = "Wallpaper";
constexpr const char* kScreenSaverValue = "SCRNSAVE.EXE";
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kEnvironmentLogName = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\";

// The current user's desktop value names this file (the system may keep a
// short form of the path; the file name still tells).
bool DesktopValueNames(UninstallState& state, const char* valueName, const std::string& path,
                       std::unique_ptr<IRegKey>& key) {
  key = state.os.registry.Open(RegRoot::CurrentUser, kDesktopKey, true, false);
  if (!key) return false;
  const std::optional<RegValue> value = key->Query(valueName);
  if (!value || value->text.empty()) return false;
  return EqualsNoCase(value->text, path) || (FolderOf(value->text).find('~') != std::string::npos &&
                                             EqualsNoCase(FileNameOf(value->text), FileNameOf(path)));
}

}  // namespace

void UndoWallpaper(UninstallState& state, const std::string& line) {
  // Only a wallpaper that is still ours: the user may have chosen another since.
  std::unique_ptr<IRegKey> key;
  if (!DesktopValueNames(state, kWallpaperValue, line, key)) return;
  if (!key->SetString(kWallpaperValue, "") || !state.os.shell.SetDesktopWallpaper("")) {
    Fail(state, "Error wallpaper: ", line);
    return;
  }
  LogLine(state, "Wallpaper reset: " + line);
}

void UndoScreenSaver(UninstallState& state, const std::string& line) {
  std::unique_ptr<IRegKey> key;
  if (!DesktopValueNames(state, kScreenSaverValue, line, key)) return;
  if (!key->DeleteValue(kScreenSaverValue)) {
    Fail(state, "Error screensaver: ", line);
    return;
  }
  LogLine(state, "Screensaver reset: " + line);
}

void UndoTypeLibrary(UninstallState& state, const std::string& line) {
  const RedirectionOff redirection(state.os.system, state.facts.x64);
  if (!state.os.files.FileExists(line)) return;  // nothing left to read the registration from
  if (!state.os.shell.UnregisterTypeLibrary(line)) {
    Fail(state, "Error tlb: ", line);
    return;
  }
  LogLine(state, "Type library unregistered: " + line);
}

void UndoComServer(UninstallState& state, const std::string& line) {
  const RedirectionOff redirection(state.os.system, state.facts.x64);
  if (!state.os.files.FileExists(line)) return;
  state.os.shell.UnregisterComServer(line);
  LogLine(state, "Server unregistered: " + line);
}

constexpr const char* kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

void UndoFont(UninstallState& state, const std::string& line) {
  // A font added by the setup lasts until the user logs off; after that there
  // is nothing to remove, which is no failure.
  const RedirectionOff redirection(state.os.system, state.facts.x64);
  if (state.os.shell.RemoveFontResourceFile(line)) LogLine(state, "Font removed: " + line);
  // The setup lists the font under the Fonts key by its path, per machine or
  // per user; the value naming this file goes with it.
  for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    std::unique_ptr<IRegKey> key = state.os.registry.Open(root, kFontsKey, true, state.facts.x64);
    if (!key) continue;
    for (const std::string& name : key->ValueNames()) {
      const std::optional<RegValue> value = key->Query(name);
      if (value && EqualsNoCase(value->text, line)) key->DeleteValue(name);
    }
  }
}

void UndoEnvironment(UninstallState& state, const std::string& line) {
  using Change = uninstall_data::EnvironmentLine::Change;
  const std::optional<uninstall_data::EnvironmentLine> change = uninstall_data::ParseEnvironmentLine(line);
  if (!change) return;
  const std::string& name = change->name;
  const std::string& text = change->text;

  std::unique_ptr<IRegKey> key = state.os.registry.Open(RegRoot::LocalMachine, kEnvironmentKey, true, state.facts.x64);
  if (!key) {
    Fail(state, "Error registry value: ", kEnvironmentLogName + name);
    return;
  }
  const std::optional<RegValue> current = key->Query(name);
  bool done = true;
  if (change->change == Change::Created) {
    if (current) done = key->DeleteValue(name);
  } else if (change->change == Change::OldValue) {
    // An old value with references such as %SystemRoot% only works expanded.
    const RegType type = text.find('%') != std::string::npos ? RegType::ExpandString : RegType::String;
    done = key->SetString(name, text, type);
  } else {
    if (!current || text.empty()) return;
    // The added text as whole list items, wherever it stands now.
    std::string padded = ";" + current->text + ";";
    const size_t at = FindNoCase(padded, ";" + text + ";");
    if (at == std::string::npos) return;  // the user took it out already
    padded.erase(at, text.size() + 1);
    const std::string rest = padded.size() > 2 ? padded.substr(1, padded.size() - 2) : "";
    const RegType type = current->type == RegType::ExpandString ? RegType::ExpandString : RegType::String;
    done = rest.empty() ? key->DeleteValue(name) : key->SetString(name, rest, type);
  }
  if (!done) {
    Fail(state, "Error registry value: ", kEnvironmentLogName + name);
    return;
  }
  LogLine(state, "Environment restored: " + name);
}

}  // namespace kw::uninstall
