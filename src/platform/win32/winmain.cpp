// Program entry of setup.exe.
#include <windows.h>
#include <commctrl.h>

#include "platform/win32/program_start.h"
#include "platform/win32/wizard_window.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace {
constexpr const char* kApplicationTitle = "Setup";
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Runs before the common controls and OLE start below, since those load further DLLs.
  kw::win::RestrictDllSearch();

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  // Shell links, the folder browser and type libraries are COM objects.
  const kw::win::OleSession ole;

  // Declared before the form and the window, so it is destroyed after both.
  kw::win::WinPlatform services;
  kw::Platform platform = services.AsPlatform();
  kw::TForm1 form(platform);
  form.ApplicationTitle.SetText(kApplicationTitle);

  kw::win::WizardWindow window(form);
  // If the window cannot be made, the run ends with the corrupt-setup code before any setup step.
  if (!window.Create(instance)) return kw::kExitCorruptSetup;
  services.dialogs.SetWindow(&window);

  // A code from StartSetup ends the run without showing the window; the dialogs are detached first
  // because the window is a local that is destroyed on return.
  if (const std::optional<int> code = kw::StartSetup(form)) {
    services.dialogs.SetWindow(nullptr);
    return *code;
  }
  try {
    window.Show();
    const std::optional<int> code = window.RunMessageLoop();
    services.dialogs.SetWindow(nullptr);
    // Without a code from the loop, the exit code is taken from the form's state.
    return code ? *code : kw::WizardExitCode(form);
  } catch (const kw::ProcessExit& exit) {
    services.dialogs.SetWindow(nullptr);
    return exit.code;
  }
}
