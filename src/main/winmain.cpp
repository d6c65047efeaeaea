// Program entry of setup.exe.
#include <windows.h>
#include <commctrl.h>

#include "main/program_start.h"
#include "main/wizard_window.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace {
constexpr const char* kApplicationTitle = "Setup";

// The common controls (version 6 through the manifest) are not imported at
// load time: their start-up loads the window theme by name, and at load time
// that would find a copy beside the setup file before anything here runs.
void InitCommonControlsFromSystem() {
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE controls = kw::win::LoadSystemLibrary("comctl32.dll").Release();
  const auto init = kw::win::LookUp<InitFn>(controls, "InitCommonControlsEx");
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  if (init != nullptr) init(&classes);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kw::win::RestrictDllSearch();
  kw::win::PreloadSystemDlls();
  InitCommonControlsFromSystem();
  // Shell links, the folder browser and type libraries are COM objects.
  const kw::win::OleSession ole;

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
