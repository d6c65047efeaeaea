// What the uninstaller knows while it works: the installation's facts and
// texts from Uninstall.ini, every recorded line read before anything is
// removed (Uninstall.ini is one of the files it removes), the switches, the
// log and the failures.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ask.h"
#include "platform/platform.h"
#include "platform/redirection_off.h"
#include "script/uninstall_format.h"
#include "uninstall/protected_paths.h"

namespace kw::uninstall {

inline constexpr const char* kUninstallLogName = "KWUNINSTALLLOG.TXT";

// [General] of Uninstall.ini.
struct InstallationFacts {
  std::string appName, appVersion, guid, mainExecutable, installDir, programGroupDir, uninstallUrl;
  bool admin = true, x64 = false, forceClose = false, restart = false, silentMode = false;
};

// The texts of [Messages] 0 to 6.
enum MessageNumber : int {
  kMsgTitle = 0,
  kMsgConfirm = 1,
  kMsgRemoved = 2,
  kMsgVisitPage = 3,
  kMsgCloseApplication = 4,
  kMsgRestart = 5,
  kMsgAdminRights = 6,
};

struct UninstallState {
  explicit UninstallState(Platform& platform) : os(platform) {}

  Platform& os;
  std::string folder;  // the installation folder the uninstaller was started for
  InstallationFacts facts;
  std::array<std::string, uninstall_data::kMessageCount> messages;
  // Recorded lines by section name, in the order they were written.
  std::map<std::string, std::vector<std::string>> records;
  ProtectedPaths guard;

  bool silent = false;
  bool logMode = false;
  bool restartNeeded = false;              // a file or folder goes at the next restart
  std::set<std::string> removedAtRestart;  // normalised paths
  std::vector<std::string> log;
  std::vector<std::string> failures;  // what could not be undone, as logged
};

// Reads [General], [Messages] and every recorded section of `dataFile`.
void ReadUninstallData(UninstallState& state, const std::string& dataFile);

// A message text with "%n" turned into line breaks.
std::string MessageText(const UninstallState& state, int number);

// Shows a box captioned with the uninstaller's title; never in silent mode
// (then the answer is `silentAnswer`). With the log on, the question and its
// answer are log lines.
MsgResult Ask(UninstallState& state, const std::string& text, MsgButtons buttons, MsgIcon icon, MsgResult silentAnswer);
// The same for a box of any caption.
MsgResult Ask(UninstallState& state, const Question& question);

void LogLine(UninstallState& state, const std::string& line);
// Logs `prefix` + `subject` and counts it as a failure.
void Fail(UninstallState& state, const std::string& prefix, const std::string& subject);

// Writes the log to the temporary folder when /L was given.
void SaveLog(UninstallState& state);

}  // namespace kw::uninstall
