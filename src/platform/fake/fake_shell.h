// Shell services for the tests: everything is recorded, nothing happens.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw::fake {

class FakeShell : public IShell {
 public:
  bool AddFontResourceFile(const std::string& path) override {
    if (addFontFails) return false;
    fontsAdded.push_back(path);
    return true;
  }
  bool RemoveFontResourceFile(const std::string& path) override {
    if (removeFontFails) return false;
    fontsRemoved.push_back(path);
    return true;
  }
  void BroadcastFontChange() override { broadcasts.push_back(kFontChange); }
  void BroadcastSettingChange(const std::string& area) override { broadcasts.push_back(area); }
  void UnregisterComServer(const std::string& path) override { unregistered.push_back(path); }
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) override {
    opened.push_back({file, parameters, folder});
    return shellOpenWorks;
  }

  // How a font-change broadcast appears in `broadcasts`.
  static constexpr const char* kFontChange = "WM_FONTCHANGE";

  bool addFontFails = false;
  bool removeFontFails = false;
  std::vector<std::string> fontsAdded, fontsRemoved;
  std::vector<std::string> broadcasts;  // setting-change areas and kFontChange, in order
  std::vector<std::string> unregistered;
  struct Opened {
    std::string file, parameters, folder;
  };
  std::vector<Opened> opened;  // ShellOpen calls in order
  bool shellOpenWorks = true;
};

}  // namespace kw::fake
