#include "dryrun/dry_run.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "engine/installation_run.h"
#include "engine/uninstall_data.h"
#include "form/form.h"
#include "platform/ask.h"
#include "base/text_util.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace kw::dryrun {

namespace {

constexpr const char* kSetupFolder = "C:\\Setup\\";
constexpr const char* kApplicationTitle = "Setup";
constexpr const char* kStartUpStage = "start-up";
constexpr const char* kExitStage = "exit";
constexpr const char* kOpenFileCancelled =
    "nobody answers the open-file dialog in a dry run: it was cancelled, as a person who picks no file "
    "would; a file that --file makes exist is found without asking";
constexpr const char* kBoxAnsweredUnattended =
    "nobody answers a box in a dry run: a box that asks to try again (Abort/Retry/Ignore, Retry/Cancel) "
    "was answered as an unattended run answers it, with Abort or Cancel; other boxes took their default button";
// A wizard that does not end after this many Next clicks is going round in circles.
constexpr int kMostWizardSteps = 60;

// Notes where the setup is at: the task line of the installing page names
// each stage of the run as it begins.
class StageWatcher : public IControlView {
 public:
  StageWatcher(TForm1& form, fake::ChangeJournal& journal, std::function<void()> runStarts)
      : form_(form), journal_(journal), runStarts_(std::move(runStarts)) {}
  void Changed(Control& control, ControlProperty property) override {
    if (&control != &form_.LTask || property != ControlProperty::Text || control.Text() == shown_) return;
    shown_ = control.Text();
    if (!started_ && runStarts_) runStarts_();
    started_ = true;
    journal_.Record(fake::change::kStage, shown_);
  }

 private:
  TForm1& form_;
  fake::ChangeJournal& journal_;
  std::function<void()> runStarts_;
  std::string shown_;
  bool started_ = false;
};

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!EqualsNoCase(path.substr(0, folder.size()), folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '\\';
}

// Dates the setup writes (the Add/Remove entry's install date) are today's.
LocalDateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The answers a person who accepts every page as offered gives, as far as
// the pages show them.
void NoteInstallChoices(const TForm1& form, std::vector<AssumedChoice>& assumed) {
  const PageFlags& flags = form.state.pageFlags;
  if (flags.On(Page::Language)) assumed.push_back({"language", "language", form.ComboLng.Text()});
  if (flags.On(Page::Licence)) assumed.push_back({"licence", "licence accepted", "yes"});
  if (flags.On(Page::UserInfo)) {
    assumed.push_back({"user information", "user name", form.EUser.Text()});
    assumed.push_back({"user information", "company", form.ECompany.Text()});
    if (form.ECustomInfo.Visible()) assumed.push_back({"user information", "custom information", form.ECustomInfo.Text()});
  }
  assumed.push_back({"destination folder", "installation folder", form.Edit1.Text()});
  assumed.push_back({"program-menu folder", "program group", form.ComboBox1.Text()});
  for (const Control* box : {&form.CheckDesktop, &form.CheckQuick, &form.CheckAssociate}) {
    if (box->Visible()) assumed.push_back({"program-menu folder", box->Text().empty() ? box->Name() : box->Text(), YesNo(box->Checked())});
  }
}

void NoteFinishChoices(const TForm1& form, std::vector<AssumedChoice>& assumed) {
  for (const Control* box : {&form.CheckLaunchFile, &form.CheckViewReadme, &form.CheckCustomRun}) {
    if (box->Visible()) assumed.push_back({"finish", box->Text().empty() ? box->Name() : box->Text(), YesNo(box->Checked())});
  }
  if (form.RadioGroup1.Visible()) assumed.push_back({"finish", "restart choice", std::to_string(form.RadioGroup1.ItemIndex())});
}

// Walks the wizard as a person accepting every page's defaults: the licence
// is accepted, everything else is left as offered, Next until the end.
int DriveWizard(TForm1& form, DryRunResult& result) {
  try {
    if (form.onActivate) form.onActivate();
    for (int step = 0; step < kMostWizardSteps && !form.Closed(); ++step) {
      if (form.CheckBox1.CanFocus() && !form.CheckBox1.Checked()) form.CheckBox1.Click();  // the licence
      if (form.state.installationCompleted && form.state.currentPage == Page::Finish) {
        NoteFinishChoices(form, result.assumed);
      }
      if (!form.BtnNext.Click()) break;
    }
    if (!form.Closed()) {
      result.notes.push_back("the wizard stopped on page " + std::to_string(static_cast<int>(form.state.currentPage)) +
                             ": Next could not be clicked");
      return ExitWizard(form);
    }
    return WizardExitCode(form);
  } catch (const ProcessExit& exit) {
    return exit.code;
  }
}

}  // namespace

bool EffectsUnknown(const std::string& kind) {
  return kind == fake::change::kOpened || kind == fake::change::kProgramStarted ||
         kind == fake::change::kComServerRegistered || kind == fake::change::kComServerUnregistered ||
         kind == fake::change::kTypeLibraryRegistered || kind == fake::change::kTypeLibraryUnregistered;
}

const char* ExitMeaning(int code) {
  switch (code) {
    case kExitSuccess: return "success";
    case kExitCorruptSetup: return "damaged setup file";
    case kExitCancelled: return "cancelled or declined by the user";
    case kExitRequirementNotMet: return "a prerequisite or previous-version demand not met";
    case kExitFatalFileError: return "fatal error in the file stage";
    case kExitInstalledWithErrors: return "installed with errors";
  }
  return "unknown";
}

std::optional<DryRunResult> RunDry(const DryRunRequest& request, std::string& error) {
  const std::optional<std::string> bytes = ReadHostFile(request.setupFile);
  if (!bytes) {
    error = "cannot read " + request.setupFile;
    return std::nullopt;
  }
  DryRunResult result;
  fake::FakePlatform fake;
  Prepare(fake, request.machine);
  std::string name = std::filesystem::path(request.setupFile).filename().string();
  if (name.empty()) name = "setup.exe";
  result.modulePath = kSetupFolder + name;
  fake.files().PutFile(result.modulePath, *bytes);
  fake.system().modulePath = result.modulePath;
  fake.system().arguments = request.arguments;
  fake.system().now = LocalNow();
  // Boxes take their default button, the overwrite question its silent
  // answer. A box that asks to try again would be asked forever (its default
  // is Retry): it gets the answer of an unattended run.
  fake.dialogs().unansweredOverwrite = OverwriteAnswer::Yes;
  bool answeredUnattended = false;
  fake.dialogs().responder = [&](const MessageRequest& box) -> std::optional<MsgResult> {
    if (box.buttons != MsgButtons::AbortRetryIgnore && box.buttons != MsgButtons::RetryCancel) return std::nullopt;
    answeredUnattended = true;
    return UnattendedAnswer(box.buttons);
  };

  fake::ChangeJournal& journal = fake.journal();
  journal.Clear();  // the machine as it was made is the starting point, not a change
  journal.Record(fake::change::kStage, kStartUpStage);

  TForm1 form(fake.platform());
  form.ApplicationTitle.SetText(kApplicationTitle);
  // A wizard run's page choices are what the controls hold when the run begins.
  StageWatcher watcher(form, journal, [&] {
    if (result.wizard && form.onActivate) NoteInstallChoices(form, result.assumed);
  });
  form.SetView(&watcher);

  std::optional<int> code = StartSetup(form);
  if (!code) {
    result.wizard = true;
    code = DriveWizard(form, result);
  }
  journal.Record(fake::change::kStage, kExitStage);
  form.SetView(nullptr);
  if (answeredUnattended) result.notes.push_back(kBoxAnsweredUnattended);
  result.exitCode = *code;
  result.silent = form.state.silentSetup;
  result.workDir = form.state.workDir;
  result.log = form.LogList.Items();

  for (const fake::ChangeEvent& event : journal.Events()) {
    result.changes.push_back({event, Inside(event.subject, result.workDir)});
    if (event.kind == fake::change::kOpenFileDialog && event.Detail("chosen").empty()) {
      result.notes.push_back(kOpenFileCancelled);
    }
  }
  // The uninstall data as the uninstaller would find it: the file the run
  // placed in the installation folder.
  const std::string placed = form.Edit1.Text() + "\\" + uninstall_data::kFileName;
  for (const ReportedChange& change : result.changes) {
    if (change.event.kind == fake::change::kFileCopied && EqualsNoCase(change.event.subject, placed)) {
      result.uninstallDataPath = placed;
      result.uninstallData = fake.files().ReadText(placed).value_or("");
    }
  }
  return result;
}

}  // namespace kw::dryrun
