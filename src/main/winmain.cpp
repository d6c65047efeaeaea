// Program entry of setup.exe.
#include <windows.h>

#include "main/delayed_imports.h"
#include "main/program_start.h"
#include "main/wizard_window.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace {
constexpr const char* kApplicationTitle = "Setup";
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kw::win::LoadDelayedImportsFromSystemFolder();
  if (!kw::win::RestrictDllSearch()) kw::win::PreloadSystemDlls();
  // Windows, COM and the DLLs they load are made ready when first needed
  // (window_system.h): a silent run may need none of them.

  kw::win::WinPlatform services;
  kw::Platform platform = services.AsPlatform();
  kw::TForm1 form(platform);
  form.ApplicationTitle.SetText(kApplicationTitle);

  kw::win::WizardWindow window(form);
  if (!window.Prepare(instance)) return kw::kExitCorruptSetup;
  services.dialogs.SetWindow(&window);

  if (const std::optional<int> code = kw::StartSetup(form)) {
    services.dialogs.SetWindow(nullptr);
    return *code;
  }
  try {
    // The work folder is there by now: a window that cannot be made ends
    // the run the way every early end does.
    if (!window.Show()) kw::EarlyExit(form, kw::kExitCorruptSetup);
    const std::optional<int> code = window.RunMessageLoop();
    services.dialogs.SetWindow(nullptr);
    return code ? *code : kw::WizardExitCode(form);
  } catch (const kw::ProcessExit& exit) {
    services.dialogs.SetWindow(nullptr);
    return exit.code;
  }
}
