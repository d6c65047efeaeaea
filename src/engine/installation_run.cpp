#include "engine/installation_run.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "engine/add_remove_entry.h"
#include "engine/file_install.h"
#include "engine/path_folders.h"
#include "engine/record_actions.h"
#include "engine/uninstall_data.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "base/profile_text.h"
#include "script/setup_keys.h"
#include "base/command_line.h"
#include "base/text_util.h"
#include "engine/package.h"
#include "form/process_end.h"
#include "engine/setup_file_check.h"
#include "script/records.h"

namespace kw {

namespace {

constexpr const char* kInstallSection = "Install";
constexpr const char* kFilesSection = "Files";
constexpr int kTaskFiles = 2, kTaskShortcuts = 3, kTaskRegistry = 4, kTaskIni = 5, kTaskAssociations = 6,
              kTaskFinishing = 10;
constexpr const char* kTaskFilesText = "Installing files...";
constexpr const char* kTaskShortcutsText = "Creating shortcuts...";
constexpr const char* kTaskRegistryText = "Creating registry entries...";
constexpr const char* kTaskIniText = "Modifying INI files...";
constexpr const char* kTaskAssociationsText = "Creating associations...";
constexpr const char* kTaskFinishingText = "Finishing setup...";
constexpr const char* kUninstallerSource = "KWUninstall.exe";
constexpr const char* kUninstallerName = "Uninstall.exe";
constexpr const char* kUpdaterSource = "KWUpdater.exe";
constexpr const char* kUpdaterName = "Updater.exe";
constexpr const char* kEnvironmentArea = "Environment";

using RecordAction = std::function<void(const std::string& record)>;

void ShowTask(TForm1& form, int key, const char* fallback) {
  // Stage texts are shown as the language file has them, without expansion.
  form.LTask.SetText(LanguageText(form, kInstallSection, key, fallback));
}

void Pump(TForm1& form) { form.os.dialogs.ProcessMessages(); }

// Hands the value of every key of `section`, in file order, to `action`;
// returns the key names it walked. `stopWhenAborted` ends the stage before
// the next record once the user confirmed Cancel; `keyList` shows the names.
std::vector<std::string> ApplySection(TForm1& form, const char* section, const RecordAction& action,
                                      bool stopWhenAborted = false, Control* keyList = nullptr) {
  const IniDocument& script = form.state.setupScript;
  const std::vector<std::string> keys = script.ReadKeys(section);
  if (keyList != nullptr) keyList->SetItems(keys);
  for (const std::string& key : keys) {
    if (stopWhenAborted && form.state.aborted) break;
    action(script.ReadString(section, key));
  }
  return keys;
}

// A destination given on the command line is the user's input, not part of
// the setup file: a relative one ("Games\App") is refused as a folder that
// cannot be made, before anything is written. The destination page refuses
// it the same way when the user types it.
void RefuseRelativeDestination(TForm1& form) {
  const std::string& folder = form.Edit1.Text();
  if (FindSwitch(form.os.system.Arguments(), kSwitchPath) == 0 || IsFullFolder(folder)) return;
  ReportFolderFailure(form, folder);
  EarlyExit(form, kExitFatalFileError);
}

void RunFileStage(TForm1& form) {
  FileStage stage;
  if (std::unique_ptr<IReadFile> file = form.os.files.OpenRead(form.os.system.ModulePath())) {
    stage.setupFile = std::make_unique<ReadAheadFile>(std::move(file));
    stage.setupFileSize = stage.setupFile->Size();
  }
  stage.filesCount = ReadSetup(form.state.setupScript, setup_key::FilesCount);
  // The progress bar counts FilesCount steps.
  const int records = FilesRecordCount(form.state.setupScript);
  for (int i = 0; i < records; ++i) InstallFileRecord(form, stage, i);
  stage.setupFile.reset();
  Pump(form);
}

void RunListStages(TForm1& form) {
  ShowTask(form, kTaskShortcuts, kTaskShortcutsText);
  ApplySection(form, "Shortcuts", [&](const std::string& r) { ApplyShortcutRecord(form, r); });
  form.LFile.SetText("");

  ShowTask(form, kTaskAssociations, kTaskAssociationsText);
  const bool anyAssociation =
      !ApplySection(form, "Extensions", [&](const std::string& r) { ApplyAssociationRecord(form, r); }).empty();
  // Explorer learns once about the new file types and their icons.
  if (anyAssociation) form.os.shell.NotifyAssociationsChanged();
  form.LFile.SetText("");

  ShowTask(form, kTaskRegistry, kTaskRegistryText);
  ApplySection(
      form, "Registry", [&](const std::string& r) { ApplyRegistryRecord(form, r); }, true, &form.ListBox1);
  form.LFile.SetText("");

  ShowTask(form, kTaskIni, kTaskIniText);
  ApplySection(form, "INI", [&](const std::string& r) { ApplyIniRecord(form, r); });
  form.LFile.SetText("");

  ShowTask(form, kTaskFinishing, kTaskFinishingText);
  bool environmentChanged = false;
  ApplySection(form, "Environments",
               [&](const std::string& r) { environmentChanged |= ApplyEnvironmentRecord(form, r); });
  // Running programs learn about new values; a run that changed nothing does
  // not wake every window of the desktop.
  if (environmentChanged) form.os.shell.BroadcastSettingChange(kEnvironmentArea);
  form.LFile.SetText("");

  ShowTask(form, kTaskFinishing, kTaskFinishingText);
  Pump(form);
  ApplySection(form, "Others", [&](const std::string& r) { ApplyInstallItem(form, r); });
  form.LFile.SetText("");

  ApplySection(form, "Commands", [&](const std::string& r) { RunCommandRecord(form, 2, r); });
}

// The uninstall data, the uninstaller and the updater go into the
// installation folder last; a failed copy is not reported.
void PlaceUninstallFiles(TForm1& form, bool updater) {
  const SetupState& s = form.state;
  IFileSystem& fs = form.os.files;
  const std::string& installDir = form.Edit1.Text();
  if (s.uninstall) {
    fs.CopyFileTo(s.workDir + "\\" + kUninstallDataName, installDir + "\\" + uninstall_data::kFileName, true);
    fs.CopyFileTo(s.workDir + "\\" + kUninstallerSource, installDir + "\\" + kUninstallerName, true);
  }
  if (updater) fs.CopyFileTo(s.workDir + "\\" + kUpdaterSource, installDir + "\\" + kUpdaterName, true);
}

}  // namespace

void RunInstallation(TForm1& form) {
  SetupState& s = form.state;
  const IniDocument& script = s.setupScript;
  s.errorsOccurred = false;
  s.aborted = false;
  s.installationCompleted = false;
  s.counters = UninstallCounters{};

  form.Edit1.SetText(WithoutTrailingBackslash(Trim(form.Edit1.Text())));
  RefuseRelativeDestination(form);
  form.ProgressBar1.SetPosition(0);
  // Made in memory and in the work folder only.
  OpenUninstallData(form);
  WriteUninstallHeader(form);
  // Nothing is changed before the whole payload is known to be sound.
  FinishPayloadCheck(form);
  // What a silent run needs of the shell (the Programs menu folder of its
  // uninstall data) is looked up beside a file stage long enough to hide it,
  // after the check, which the file stage waits for.
  if (s.silentSetup && LargePayload(script)) StartProgramsMenuLookUp(form);
  ShowTask(form, kTaskFiles, kTaskFilesText);

  void* redirection = nullptr;
  if (s.x64) form.os.system.DisableFsRedirection(&redirection);  // fails harmlessly on 32-bit Windows
  Pump(form);

  RunFileStage(form);
  WriteProgramGroupDir(form);

  const std::string& installDir = form.Edit1.Text();
  if (s.uninstall && form.Edit1.Enabled()) {
    AppendUninstallLine(form, CountedSection::Files, installDir + "\\" + kUninstallerName);
    AppendUninstallLine(form, CountedSection::Files, installDir + "\\" + uninstall_data::kFileName);
  }
  const bool updater = ReadSetup(script, setup_key::Updater);
  if (updater) AppendUninstallLine(form, CountedSection::Files, installDir + "\\" + kUpdaterName);

  RunListStages(form);

  if (s.x64) form.os.system.RevertFsRedirection(redirection);
  form.ProgressBar1.SetPosition(100);
  ShowTask(form, kTaskFinishing, kTaskFinishingText);
  Pump(form);

  if (s.uninstall && ReadSetup(script, setup_key::ShowAddRemove)) WriteAddRemoveEntry(form);
  form.ListBox1.ClearItems();
  // Written once, whole, before anything reads it as a file.
  s.uninstallData.Save();
  s.uninstallData.Close();
  PlaceUninstallFiles(form, updater);
  Pump(form);
  s.installationCompleted = true;
}

}  // namespace kw
