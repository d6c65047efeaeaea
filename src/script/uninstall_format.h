// The uninstall data: the INI file that the setup writes beside the
// uninstaller and that the uninstaller reads back. Its file name, sections,
// keys and the grammar of its lines have this one home; the setup writes and
// the uninstaller reads through it.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kw::uninstall_data {

inline constexpr const char* kFileName = "Uninstall.ini";

// [Messages] 0 to 6: the uninstaller's texts, "%n" for a line break.
inline constexpr const char* kMessages = "Messages";
inline constexpr int kMessageCount = 7;
// [Updater] 0 to 8: the updater's texts.
inline constexpr const char* kUpdater = "Updater";
inline constexpr int kUpdaterTextCount = 9;

// [General]: the installation's facts; flags are "1" or "0".
inline constexpr const char* kGeneral = "General";
namespace general {
inline constexpr const char* kAppName = "AppName";
inline constexpr const char* kAppVersion = "AppVersion";
inline constexpr const char* kGuid = "GUID";
inline constexpr const char* kAdmin = "Admin";
inline constexpr const char* kX64 = "x64";
inline constexpr const char* kMainExecutable = "MainExecutable";
inline constexpr const char* kInstallDir = "InstallDir";
inline constexpr const char* kProgramGroupDir = "ProgramGroupDir";
inline constexpr const char* kUninstallUrl = "UninstallURL";
inline constexpr const char* kUninstallForce = "UninstallForce";
inline constexpr const char* kUninstallRestart = "UninstallRestart";
inline constexpr const char* kSilentMode = "SilentMode";
inline constexpr const char* kUpdateUrl = "UpdateURL";
}  // namespace general

// The sections of recorded changes; each line's key is its number. A line is
// a path unless its section names one of the line kinds below.
inline constexpr const char* kFolders = "Folders";
inline constexpr const char* kFiles = "Files";
inline constexpr const char* kRegistryKeys = "RegistryKeys";      // RegistryKeyLine
inline constexpr const char* kRegistryValues = "RegistryValues";  // RegistryValueLine
inline constexpr const char* kIniValues = "INIValues";            // IniValueLine
inline constexpr const char* kEnvironment = "Environment";        // EnvironmentLine
inline constexpr const char* kFonts = "Fonts";
inline constexpr const char* kActiveX = "ActiveX";
inline constexpr const char* kTypeLibrary = "TypeLibrary";
inline constexpr const char* kScreenSaver = "ScreenSaver";
inline constexpr const char* kWallpaper = "Wallpaper";
inline constexpr const char* kExecBefore = "ExecBeforeUninstall";  // CommandLine
inline constexpr const char* kExecAfter = "ExecAfterUninstall";    // CommandLine

// "HKEY_LOCAL_MACHINE\key\path": the root by its long name. A root name the
// setup did not know stands for HKEY_CURRENT_USER; a line without a key path
// (no "\" or nothing after it) names nothing.
struct RegistryKeyLine {
  RegRoot root = RegRoot::CurrentUser;
  std::string key;
};
std::string FormatLine(const RegistryKeyLine& line);
std::optional<RegistryKeyLine> ParseRegistryKeyLine(const std::string& text);

// "<key line>*?name"; an empty name is the key's default value.
struct RegistryValueLine {
  std::string key;  // a RegistryKeyLine's text
  std::string name;
};
std::string FormatLine(const RegistryValueLine& line);
std::optional<RegistryValueLine> ParseRegistryValueLine(const std::string& text);

// "file*?section*?key": exactly three fields.
struct IniValueLine {
  std::string file, section, key;
};
std::string FormatLine(const IniValueLine& line);
std::optional<IniValueLine> ParseIniValueLine(const std::string& text);

// A system environment variable the setup changed, by its first letter: "U"
// the text it added to the list (taken out again), "W" the old value (written
// back), "D" nothing (the variable is deleted). The letter is read in any case.
struct EnvironmentLine {
  enum class Change : char { AddedPart = 'U', OldValue = 'W', Created = 'D' };
  Change change = Change::Created;
  std::string name;
  std::string text;  // the added part or the old value; none for Created
};
std::string FormatLine(const EnvironmentLine& line);
std::optional<EnvironmentLine> ParseEnvironmentLine(const std::string& text);

// "program*?parameters*?show*?wait" of a command run by the uninstaller:
// the show mode by its script name, "YES" waits for the program's end. Only
// the program is needed.
struct CommandLine {
  std::string program, parameters, show, wait;
};
std::string FormatLine(const CommandLine& line);
std::optional<CommandLine> ParseCommandLine(const std::string& text);

}  // namespace kw::uninstall_data
