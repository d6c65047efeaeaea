// A setup started as a person meets it: the wizard window with the sample
// product's English texts, handlers connected, nothing shown yet. Tests set
// the page flags and script keys they need, then activate and click.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "engine_run_support.h"
#include "form/controls.h"
#include "wizard/pages.h"

namespace kw::test {

inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(KW_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Remembers which control the engine gave the keyboard focus last.
struct FocusRecorder : IControlView {
  const Control* focused = nullptr;
  void Changed(Control& control, ControlProperty property) override {
    if (property == ControlProperty::Focus) focused = &control;
  }
  std::string Name() const { return focused != nullptr ? focused->Name() : "(none)"; }
};

struct WizardRun : EngineRun {
  FocusRecorder focus;

  WizardRun() { SetConfigFile("Englishkw.lng", SourceFile("examples/demo/Englishkw.lng")); }

  // `pages` holds one character per page flag, pages 1 to 8 and the finish
  // flag: '1' enabled. Written as the script's Dialog* keys; the language
  // page follows the number of language files.
  static std::string PageKeys(const std::string& pages) {
    static const char* const keys[] = {
        "DialogWelcome",           "DialogLicense",      "DialogReadme", "DialogUserInfo",
        "DialogDestinationFolder", "DialogProgramGroup", "DialogReady",  "DialogFinish"};
    std::string text;
    for (size_t i = 1; i < pages.size() && i <= 8; ++i) text += std::string(keys[i - 1]) + "=" + pages[i] + "\r\n";
    return text;
  }

  // Start-up up to the first activation; the window is visible.
  bool Open() {
    const std::optional<int> code = Start();
    EXPECT_EQ(code, std::nullopt) << "start-up ended the setup";
    form.SetView(&focus);
    return !code.has_value();
  }

  // The first activation; the exit code when the wizard ended the process.
  std::optional<int> Activate() {
    return Catch([&] { FormActivate(form); });
  }
  std::optional<int> Click(Control& control) {
    return Catch([&] { EXPECT_TRUE(control.Click()) << control.Name() << " cannot be clicked"; });
  }

  template <typename F>
  std::optional<int> Catch(F&& action) {
    try {
      action();
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  kw::Page Page() const { return form.state.currentPage; }
};

}  // namespace kw::test
