#include "engine/launch_target.h"

#include "script/language.h"
#include "script/placeholders.h"
#include "base/text_util.h"

namespace kw {

namespace {
constexpr int kRestartSetupMessage = 28;
constexpr const char* kParameterMark = " /";
constexpr const char* kStartupCaptionPrefix = "Setup - ";
}  // namespace

bool LaunchTarget(TForm1& form, const std::string& target, bool runAndWait, bool askForRestart) {
  RedirectionOff redirection(form.os.system, form.state.x64);
  const size_t split = target.find(kParameterMark);
  const std::string program = split == std::string::npos ? target : target.substr(0, split);
  const std::string parameters = split == std::string::npos ? "" : target.substr(split + 1);
  const bool isFile = form.os.files.FileExists(program);

  if (runAndWait && isFile) {
    // The installer's own result is not examined: the caller tests again.
    const std::string commandLine = "\"" + program + "\" " + parameters;
    std::string folder = FolderOf(program);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    if (auto process = form.os.system.StartProcess(commandLine, folder, kShowWindowNormal)) {
      process->Wait(IProcess::kWaitForever);
    }
    return true;
  }
  if (askForRestart) {
    MessageRequest box;
    box.text = FormatText(LanguageText(form, "Messages", kRestartSetupMessage), "");
    box.caption = kStartupCaptionPrefix + form.state.appTitle;
    box.icon = MsgIcon::Warning;
    box.buttons = MsgButtons::Ok;
    form.os.dialogs.ShowMessage(box);
  }
  if (isFile) {
    form.os.shell.ShellOpen(FileNameOf(program), parameters, FolderOf(program));
  } else {
    form.os.shell.ShellOpen(program, "", "");
  }
  return false;
}

}  // namespace kw
