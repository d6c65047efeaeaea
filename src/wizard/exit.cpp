/*
 * Ends the wizard. FormCloseQuery decides whether the window may close: on the finish page it ends
 * at once, elsewhere it asks the user first, and while installing it only sets the abort flag for
 * the run. ExitWizard then carries out the finish actions, releases the documents and the font,
 * cleans up, and derives the process exit code from the completion and error flags.
 */
#include "wizard/exit.h"

#include "engine/launch_target.h"
#include "form/ask.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "base/text_util.h"

namespace kw {

namespace {
constexpr int kExitQuestionTitleKey = 0;
constexpr int kExitQuestionTextKey = 1;

// Only a box that is both visible and checked launches its target, so choices hidden on the finish
// page are never acted on. The restart comes last, after every launch, and only when the restart
// group is shown with its first item (restart now) still selected.
void RunFinishActions(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  const std::pair<Control*, TextKey> launches[] = {{&form.CheckLaunchFile, setup_key::LaunchFileName},
                                                   {&form.CheckViewReadme, setup_key::ViewReadmeFile},
                                                   {&form.CheckCustomRun, setup_key::CustomActionCommand}};
  for (const auto& [box, key] : launches) {
    if (box->Visible() && box->Checked()) {
      LaunchTarget(form, ExpandPlaceholders(form, ReadSetup(script, key)), false, false);
    }
  }
  if (form.RadioGroup1.Visible() && form.RadioGroup1.ItemIndex() == 0) RestartWindows(form);
}

}  // namespace

bool FormCloseQuery(TForm1& form) {
  SetupState& s = form.state;
  if (s.currentPage == Page::Finish) {
    ExitWizard(form);
    return true;
  }
  const Question question{.text = ExpandPlaceholders(form, LanguageText(form, "Messages", kExitQuestionTextKey)),
                          .caption = ExpandPlaceholders(form, LanguageText(form, "Messages", kExitQuestionTitleKey)),
                          .buttons = MsgButtons::YesNo,
                          .icon = MsgIcon::Question,
                          .defaultButton = 2,
                          .ownedByWindow = true,
                          .silentAnswer = kAskedWhenSilent};
  // Any answer other than Yes keeps the window open and leaves the wizard on its current page.
  if (Ask(form, question) != MsgResult::Yes) return false;
  if (s.currentPage == Page::Installing) {
    // The run polls the flag and does its own clean-up.
    s.aborted = true;
    form.os.dialogs.ProcessMessages();
    return true;
  }
  ExitWizard(form);
  return true;
}

void BtnCancelClick(TForm1& form) { form.Close(); }

int ExitWizard(TForm1& form) {
  RunFinishActions(form);
  ReleaseDocuments(form);
  // Before the clean-up: the font file in the work folder must be free.
  RemoveCustomFont(form);
  CleanUpAndSaveLog(form);
  return WizardExitCode(form);
}

int WizardExitCode(const TForm1& form) {
  const SetupState& s = form.state;
  if (!s.installationCompleted) return kExitCancelled;
  return s.errorsOccurred ? kExitInstalledWithErrors : kExitSuccess;
}

void RestartWindows(TForm1& form) {
  ISystem& system = form.os.system;
  if (system.RequestRestart()) return;
  if (system.EnableShutdownPrivilege()) system.RequestRestart();
}

}  // namespace kw
