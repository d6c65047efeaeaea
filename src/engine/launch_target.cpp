/*
 * Splits the target at its first " /" into a program and its parameters, with file-system
 * redirection off for a 64-bit setup throughout. An existing program asked to run and wait is
 * started from its own folder and awaited, giving true; anything else may first bring a restart
 * warning and is then opened through the shell without waiting, giving false.
 */
#include "engine/launch_target.h"

#include "form/ask.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "base/text_util.h"

namespace kw {

namespace {
constexpr int kRestartSetupMessage = 28;
constexpr const char* kParameterMark = " /";
}  // namespace

bool LaunchTarget(TForm1& form, const std::string& target, bool runAndWait, bool askForRestart) {
  RedirectionOff redirection(form.os.system, form.state.x64);
  const size_t split = target.find(kParameterMark);
  const std::string program = split == std::string::npos ? target : target.substr(0, split);
  // The split keeps the slash: "setup.exe /q" gives program "setup.exe" and parameters "/q".
  const std::string parameters = split == std::string::npos ? "" : target.substr(split + 1);
  const bool isFile = form.os.files.FileExists(program);

  if (runAndWait && isFile) {
    // The installer's own result is not examined: the caller tests again.
    const std::string commandLine = "\"" + program + "\" " + parameters;
    std::string folder = FolderOf(program);
    // A bare file name has no folder, so the start folder stays empty.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    if (auto process = form.os.system.StartProcess(commandLine, folder, kShowWindowNormal)) {
      process->Wait(IProcess::kWaitForever);
    }
    return true;
  }
  if (askForRestart) {
    // Comes in silent mode too: the runtime installer was offered there.
    Ask(form, {.text = FormatText(LanguageText(form, "Messages", kRestartSetupMessage), ""),
               .caption = StartupCaption(form),
               .buttons = MsgButtons::Ok,
               .icon = MsgIcon::Warning,
               .silentAnswer = kAskedWhenSilent});
  }
  if (isFile) {
    form.os.shell.ShellOpen(FileNameOf(program), parameters, FolderOf(program));
  } else {
    // Only the part before any " /" is opened, with no parameters.
    form.os.shell.ShellOpen(program, "", "");
  }
  return false;
}

}  // namespace kw
