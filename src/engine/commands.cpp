#include "engine/commands.h"

#include <vector>

#include "form/ask.h"
#include "engine/launch_target.h"
#include "engine/record_actions.h"
#include "engine/setup_file_check.h"
#include "engine/uninstall_data.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "script/show_modes.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr const char* kCommandsSection = "Commands";
constexpr size_t kCommandFields = 6;
constexpr const char* kErrorCommand = "Error command: ";
constexpr const char* kErrorCommandTooLong = "Error command line too long: ";

// A command that unpacks the data archive beside the setup file names it so.
constexpr const char* kDataArchive = "<CurrentDir>\\data.zip";
constexpr const char* kDataArchivePattern = "x \"<CurrentDir>\\data.zip\"";
constexpr const char* kDataArchiveFilter = "Data.zip|Data.zip|Archive File (*.zip)|*.zip";
constexpr int kDataArchiveMessageKey = 29;
constexpr const char* kDataArchiveMessage =
    "Source file not found:<#>%s<#><#>Please specify the location of this file.";

// When a [Commands] record runs, by its stage field.
enum class CommandMoment {
  BeforeInstallation,
  AfterFolderSelect,
  AfterInstallation,
  BeforeUninstallation,
  AfterUninstallation,
  Never,  // any other text
};

CommandMoment ParseCommandMoment(const std::string& field) {
  const std::string stage = ToUpper(field);
  if (stage == "BEFORE INSTALLATION") return CommandMoment::BeforeInstallation;
  if (stage == "AFTER FOLDER SELECT") return CommandMoment::AfterFolderSelect;
  if (stage == "AFTER INSTALLATION") return CommandMoment::AfterInstallation;
  if (stage == "BEFORE UNINSTALLATION") return CommandMoment::BeforeUninstallation;
  if (stage == "AFTER UNINSTALLATION") return CommandMoment::AfterUninstallation;
  return CommandMoment::Never;
}

CommandMoment MomentOf(int commandStage) {
  if (commandStage == kCommandsBeforeInstallation) return CommandMoment::BeforeInstallation;
  if (commandStage == kCommandsAfterFolderSelect) return CommandMoment::AfterFolderSelect;
  return CommandMoment::AfterInstallation;
}

// One [Commands] record. Program and parameters have their placeholders
// expanded; show and wait stay upper-cased text, as the uninstall data
// carries them.
struct CommandRecord {
  std::string program, parameters, show, wait;
  CommandMoment moment = CommandMoment::Never;
  std::string platform;  // upper-cased: "X86" and "X64" run only there
};

std::optional<CommandRecord> ParseCommandRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kCommandFields) return std::nullopt;
  return CommandRecord{ExpandPlaceholders(form, fields[0]),
                       ExpandPlaceholders(form, fields[1]),
                       ToUpper(fields[2]),
                       ToUpper(fields[4]),
                       ParseCommandMoment(fields[3]),
                       ToUpper(fields[5])};
}

// The folder part of a path with its trailing backslash; empty when the path
// has none.
std::string FolderWithBackslash(const std::string& path) {
  const size_t slash = path.find_last_of("\\:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool NeedsDataArchive(TForm1& form, const std::string& record) {
  return ContainsNoCase(record, kDataArchivePattern) &&
         !form.os.files.FileExists(ExpandPlaceholders(form, kDataArchive));
}

// The archive chosen in the prompt takes the place of the missing one.
std::string WithChosenArchive(TForm1& form, const std::string& record) {
  const std::string chosen = form.OpenDialog1.Text();
  if (chosen.empty() || !form.os.files.FileExists(chosen) || !NeedsDataArchive(form, record)) return record;
  const size_t at = FindNoCase(record, kDataArchive);
  return record.substr(0, at) + chosen + record.substr(at + std::char_traits<char>::length(kDataArchive));
}

// Asks for the data archive; a cancelled dialog or a file that is not there
// ends the setup. The dialog comes in silent mode too.
void PromptForDataArchive(TForm1& form) {
  const std::string expected = ExpandPlaceholders(form, kDataArchive);
  Ask(form, {.text = FormatText(LanguageText(form, "Messages", kDataArchiveMessageKey, kDataArchiveMessage), expected),
             .caption = form.ApplicationTitle.Text(),
             .icon = MsgIcon::Warning});
  const std::optional<std::string> chosen = form.os.dialogs.ChooseOpenFile(kDataArchiveFilter, form.OpenDialog1.Text());
  if (!chosen || !form.os.files.FileExists(*chosen)) EarlyExit(form, kExitCancelled);
  form.OpenDialog1.SetText(*chosen);
}

// A start that failed is logged; during the installation it also counts as
// an error of the run.
void ReportNotStarted(TForm1& form, int stage, const std::string& program) {
  AddLogLine(form, kErrorCommand + program);
  if (stage == kCommandsAfterInstallation) form.state.errorsOccurred = true;
}

}  // namespace

bool RunAndWait(TForm1& form, const std::string& program, const std::string& parameters, int showMode) {
  const std::string commandLine = "\"" + program + "\" " + parameters;
  if (commandLine.size() > kMaxCommandLine) {
    AddLogLine(form, kErrorCommandTooLong + program);
    return false;
  }
  auto process = form.os.system.StartProcess(commandLine, FolderWithBackslash(program), showMode);
  if (!process) return false;
  process->Wait(IProcess::kWaitForever);
  return true;
}

void RunCommandRecord(TForm1& form, int commandStage, const std::string& text) {
  const std::optional<CommandRecord> record = ParseCommandRecord(form, WithChosenArchive(form, text));
  if (!record) return;
  const auto& [program, parameters, show, wait, moment, platform] = *record;

  if (platform == "X86" && form.os.system.IsWow64()) return;
  if (platform == "X64" && !form.os.system.IsWow64()) return;

  const bool beforeUninstallation = moment == CommandMoment::BeforeUninstallation;
  if (commandStage == kCommandsAfterInstallation &&
      (beforeUninstallation || moment == CommandMoment::AfterUninstallation)) {
    const std::string line = uninstall_data::FormatLine(uninstall_data::CommandLine{program, parameters, show, wait});
    AddUninstallEntry(form, beforeUninstallation ? uninstall_data::kExecBefore : uninstall_data::kExecAfter, line);
  }
  if (moment != MomentOf(commandStage)) return;

  FinishSilentPayloadCheck(form);
  const int showMode = ShowModeOf(show);
  bool started = false;
  if (IsYes(wait)) {
    started = RunAndWait(form, program, parameters, showMode);
  } else if (form.os.files.FileExists(program)) {
    // The full path, so that no other program of that name is found instead.
    started = form.os.shell.ShellOpen(program, parameters, FolderOf(program), showMode);
  } else {
    // A document, a web address or a program on the search path: opened
    // whole, its parameters are not passed.
    started = form.os.shell.ShellOpen(program, "", "", showMode);
  }
  if (!started) ReportNotStarted(form, commandStage, program);
  form.os.dialogs.ProcessMessages();
}

void RunCommandsBeforeInstallation(TForm1& form) {
  const RedirectionOff redirection(form.os.system, form.state.x64);
  for (const std::string& record : ReadListRecords(form.state.setupScript, kCommandsSection)) {
    if (NeedsDataArchive(form, record)) PromptForDataArchive(form);
    RunCommandRecord(form, kCommandsBeforeInstallation, record);
  }
}

void RunFolderSelectCommands(TForm1& form) {
  for (const std::string& record : ReadListRecords(form.state.setupScript, kCommandsSection)) {
    RunCommandRecord(form, kCommandsAfterFolderSelect, record);
  }
}

}  // namespace kw
