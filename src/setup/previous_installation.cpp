#include "setup/previous_installation.h"

#include <functional>
#include <memory>

#include "checks/system_info.h"
#include "engine/add_remove_entry.h"
#include "engine/setup_file_check.h"
#include "form/ask.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "script/uninstall_format.h"
#include "base/text_util.h"
#include "wizard/exit.h"

namespace kw {

namespace {

constexpr int kRemoveOldVersionQuestion = 11;
constexpr int kProductMissingMessage = 25;
constexpr uint32_t kPollMs = 500;
constexpr uint32_t kSettleMs = 300;
constexpr const char* kSilentSwitch = "/S";
constexpr const char* kErrorUninstaller = "Error uninstaller: ";
constexpr const char* kNotStartedText = "The uninstaller of the installed version could not be started:\r\n\r\n";
constexpr const char* kNotFinishedText =
    "The uninstaller of the installed version has not finished.\r\n\r\n"
    "Click Retry to wait for it, or Cancel to exit Setup.";

std::string BuiltIn(TForm1& form, const char* name) { return ResolvePlaceholder(form, name).value_or(""); }

// The UninstallString of the first of `names` whose entry opens; an entry
// without the value ends the search all the same. Empty names are passed
// over: they would name the Uninstall key itself.
std::string LookUp(TForm1& form, RegRoot root, std::initializer_list<std::string> names) {
  const char* base = root == RegRoot::LocalMachine ? kUninstallKeyMachine : kUninstallKeyUser;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    auto key = form.os.registry.Open(root, base + name, false, form.state.x64);
    if (!key) continue;
    const auto value = key->Query("UninstallString");
    return value && (value->type == RegType::String || value->type == RegType::ExpandString) ? value->text : "";
  }
  return "";
}

// The boxes of this stage come before the window shows.
MsgResult AskAtStartup(TForm1& form, const std::string& text, MsgButtons buttons, MsgResult silentAnswer) {
  return Ask(form, {.text = text,
                    .caption = StartupCaption(form),
                    .buttons = buttons,
                    .icon = MsgIcon::Warning,
                    .silentAnswer = silentAnswer});
}

// The old copy's folder and program group become the new ones and are locked.
void InstallOver(TForm1& form, const std::string& uninstaller) {
  form.Edit1.SetText(FolderOf(uninstaller));
  form.Edit1.SetEnabled(false);
  form.Button4.SetEnabled(false);

  const std::string dataPath = form.Edit1.Text() + "\\" + uninstall_data::kFileName;
  if (!form.os.files.FileExists(dataPath)) return;
  const IniDocument oldData(form.os.profile, dataPath);
  if (!oldData.KeyExists(uninstall_data::kGeneral, uninstall_data::general::kProgramGroupDir)) return;
  std::string group = oldData.ReadString(uninstall_data::kGeneral, uninstall_data::general::kProgramGroupDir);
  // Relative to the Programs menu the new setup installs into; a group kept in
  // another menu folder keeps its drive and stays free.
  const std::string prefix = BuiltIn(form, ProgramsMenuPlaceholder(form.state.setupScript)) + "\\";
  if (const size_t at = FindNoCase(group, prefix); at != std::string::npos) group.erase(at, prefix.size());
  if (group.size() > 2 && group[1] != ':') {
    form.ComboBox1.SetItems({group});
    form.state.programMenuListed = true;  // the earlier installation's group alone
    form.ComboBox1.SetItemIndex(0);
    form.ComboBox1.SetText(group);
    form.ComboBox1.SetEnabled(false);
    form.CheckBox2.SetEnabled(false);
  }
}

// Polls `running` every half second while the window handles its messages.
// When the wait grows too long the user may wait on; silent, the setup ends.
void WaitWhile(TForm1& form, const std::string& uninstaller, const std::function<bool()>& running) {
  uint32_t waited = 0;
  while (running()) {
    if (waited >= kUninstallerWaitMs) {
      AddLogLine(form, kErrorUninstaller + uninstaller);
      if (AskAtStartup(form, kNotFinishedText, MsgButtons::RetryCancel, MsgResult::Cancel) != MsgResult::Retry) {
        EarlyExit(form, kExitRequirementNotMet);
      }
      waited = 0;
    }
    form.os.dialogs.ProcessMessages();
    waited += kPollMs;
  }
}

// Runs the old uninstaller and waits until it and the copy it continues as
// have ended.
void RunUninstaller(TForm1& form, const std::string& uninstaller) {
  FinishSilentPayloadCheck(form);
  const std::string parameters = form.state.silentSetup ? kSilentSwitch : "";
  std::string folder = FolderOf(uninstaller);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  std::unique_ptr<IProcess> process =
      form.os.system.StartProcess("\"" + uninstaller + "\" " + parameters, folder, kShowWindowNormal);
  if (!process) {
    // Asking again would only start the same missing program again.
    AddLogLine(form, kErrorUninstaller + uninstaller);
    AskAtStartup(form, kNotStartedText + uninstaller, MsgButtons::Ok, MsgResult::Ok);
    EarlyExit(form, kExitRequirementNotMet);
  }
  WaitWhile(form, uninstaller, [&] { return !process->Wait(kPollMs); });
  // The uninstaller goes on as a copy of itself in the temporary folder.
  WaitWhile(form, uninstaller, [&] {
    if (!IsProcessRunning(form, kUninstallerProcessName)) return false;
    form.os.system.SleepMs(kPollMs);
    return true;
  });
  form.os.system.SleepMs(kSettleMs);
  form.os.dialogs.ProcessMessages();
}

}  // namespace

std::string FindPreviousUninstaller(TForm1& form) {
  const std::string guid = BuiltIn(form, "<GUID>"), appName = BuiltIn(form, "<AppName>");
  const bool admin = form.state.admin;
  std::string uninstaller = LookUp(form, admin ? RegRoot::LocalMachine : RegRoot::CurrentUser, {guid, appName});
  // A setup for one user still finds a copy installed for all users.
  if (uninstaller.empty() && !admin) uninstaller = LookUp(form, RegRoot::LocalMachine, {appName, guid});
  return uninstaller;
}

void HandlePreviousInstallation(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  if (ReadSetup(script, setup_key::UpgradeMode) != 0) return;
  std::string removed;  // the uninstaller that already ran
  for (;;) {
    const std::string uninstaller = FindPreviousUninstaller(form);
    form.os.dialogs.ProcessMessages();
    // A value with quotes or arguments names no file: no installation.
    if (uninstaller.empty() || !form.os.files.FileExists(uninstaller)) {
      if (!ReadSetup(script, setup_key::DisableUpdate)) return;
      AskAtStartup(form,
                   FormatText(LanguageText(form, "Messages", kProductMissingMessage), BuiltIn(form, "<AppName>")) +
                       "\r\n\r\n" + BuiltIn(form, "<WebSite>"),
                   MsgButtons::Ok, MsgResult::Ok);
      EarlyExit(form, kExitRequirementNotMet);
    }
    if (!ReadSetup(script, setup_key::PromptUninstall)) {
      InstallOver(form, uninstaller);
      return;
    }
    // Unattended, an uninstaller that leaves its copy in place would be
    // started again and again.
    if (form.state.silentSetup && EqualsNoCase(uninstaller, removed)) {
      AddLogLine(form, kErrorUninstaller + uninstaller);
      EarlyExit(form, kExitRequirementNotMet);
    }
    const std::string question =
        FormatText(LanguageText(form, "Messages", kRemoveOldVersionQuestion), BuiltIn(form, "<AppName>"));
    if (AskAtStartup(form, question, MsgButtons::YesNo, MsgResult::Yes) != MsgResult::Yes) {
      EarlyExit(form, kExitCancelled);
    }
    RunUninstaller(form, uninstaller);
    removed = uninstaller;
  }
}

}  // namespace kw
