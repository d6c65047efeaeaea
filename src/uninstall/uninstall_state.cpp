/*
 * Fills and serves the shared UninstallState: ReadUninstallData loads the installation facts,
 * message texts and every recorded section from the data file up front. The undo actions then
 * report through LogLine and Fail, questions go through Ask, and SaveLog writes the collected
 * lines out at the end when the log is on.
 */
#include "uninstall/uninstall_state.h"

#include "platform/ini_document.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"

namespace kw::uninstall {

namespace {
constexpr const char* kFallbackTitle = "Uninstall";
constexpr const char* kLineBreakMarker = "%n";
}  // namespace

void ReadUninstallData(UninstallState& state, const std::string& dataFile) {
  using namespace uninstall_data;
  const IniDocument data(state.os.profile, dataFile);
  InstallationFacts& facts = state.facts;
  facts.appName = data.ReadString(kGeneral, general::kAppName);
  facts.appVersion = data.ReadString(kGeneral, general::kAppVersion);
  facts.guid = data.ReadString(kGeneral, general::kGuid);
  // Admin is assumed when the data file does not say otherwise.
  facts.admin = data.ReadBool(kGeneral, general::kAdmin, true);
  facts.x64 = data.ReadBool(kGeneral, general::kX64, false);
  facts.mainExecutable = data.ReadString(kGeneral, general::kMainExecutable);
  // Trimmed and without a trailing backslash, as IsOwnClass looks for it inside file-type open
  // commands.
  facts.installDir = WithoutTrailingBackslash(Trim(data.ReadString(kGeneral, general::kInstallDir)));
  facts.programGroupDir = data.ReadString(kGeneral, general::kProgramGroupDir);
  facts.uninstallUrl = data.ReadString(kGeneral, general::kUninstallUrl);
  facts.forceClose = data.ReadBool(kGeneral, general::kUninstallForce, false);
  facts.restart = data.ReadBool(kGeneral, general::kUninstallRestart, false);
  facts.silentMode = data.ReadBool(kGeneral, general::kSilentMode, false);
  // Message i is read from the key named by its number, "0" up to the array size less one.
  for (size_t i = 0; i < state.messages.size(); ++i) state.messages[i] = data.ReadString(kMessages, std::to_string(i));
  for (const char* section : RecordedSections()) {
    std::vector<std::string>& lines = state.records[section];
    for (const std::string& key : data.ReadKeys(section)) {
      const std::string value = data.ReadString(section, key);
      // Empty values are skipped; the lines keep the order ReadKeys returns.
      if (!value.empty()) lines.push_back(value);
    }
  }
}

std::string MessageText(const UninstallState& state, int number) {
  // at() throws std::out_of_range for a number outside the messages array.
  return ReplaceAll(state.messages.at(static_cast<size_t>(number)), kLineBreakMarker, "\r\n");
}

MsgResult Ask(UninstallState& state, const std::string& text, MsgButtons buttons, MsgIcon icon,
              MsgResult silentAnswer) {
  // An empty title falls back to the fixed caption instead of a blank one.
  return Ask(state, {.text = text,
                     .caption = state.messages[kMsgTitle].empty() ? kFallbackTitle : MessageText(state, kMsgTitle),
                     .buttons = buttons,
                     .icon = icon,
                     .silentAnswer = silentAnswer});
}

MsgResult Ask(UninstallState& state, const Question& question) {
  QuestionLog log;
  // Without the log switch the callback stays unset, so questions and answers are not logged.
  if (state.logMode) log = [&state](const std::string& line) { LogLine(state, line); };
  return PutQuestion(state.os.dialogs, question, state.silent ? Answerer::Silent : Answerer::User, log);
}

void LogLine(UninstallState& state, const std::string& line) { state.log.push_back(line); }

void Fail(UninstallState& state, const std::string& prefix, const std::string& subject) {
  LogLine(state, prefix + subject);
  // A failure holds the same text as its log line.
  state.failures.push_back(prefix + subject);
}

void SaveLog(UninstallState& state) {
  if (!state.logMode) return;
  std::string text;
  // Each line ends with CRLF, the last one included.
  for (const std::string& line : state.log) text += line + "\r\n";
  const std::string path = JoinPath(WithoutTrailingBackslash(state.os.system.TempPath()), kUninstallLogName);
  if (auto file = state.os.files.CreateForWrite(path)) {
    file->Write(text.data(), text.size());
    file->Close();
  }
}

}  // namespace kw::uninstall
