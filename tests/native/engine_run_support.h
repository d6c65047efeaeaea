// A setup that has finished start-up as the wizard would see it, so that a
// test can arrange the disk, the controls and the script in the work folder
// and then run the installation (or one file record) itself.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/installation_run.h"
#include "fake_setup.h"
#include "base/text_util.h"

namespace kw::test {

inline constexpr const char* kAppDir = "C:\\Program Files\\Test App";

inline std::string Bin(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// English texts of the run: messages, stage texts, uninstaller texts.
inline std::string RunLanguageFile() {
  return DefaultLanguageFile() +
         "[Messages]\r\n"
         "0=Exit <AppName> Setup\r\n"
         "1=Are you sure you want to abort the installation?\r\n"
         "12=File \"%s\" already exists.<#><#>Would you like to overwrite it?\r\n"
         "13=Error creating directory:<#>%s\r\n"
         "14=Error creating file:<#>%s\r\n"
         "15=Error creating registry key:<#>%s\r\n"
         "[Install]\r\n"
         "2=Copying files...\r\n"
         "3=Making shortcuts...\r\n"
         "4=Writing registry...\r\n"
         "5=Writing INI files...\r\n"
         "6=Associating...\r\n"
         "10=Almost done...\r\n"
         "[Uninstall]\r\n"
         "0=<AppName> Uninstall\r\n"
         "1=Remove <AppName>?\r\n"
         "2=Removed.\r\n"
         "3=Visit our page?\r\n"
         "4=Close <AppName> first.\r\n"
         "5=Restart now?\r\n"
         "6=You need administrator rights.\r\n"
         "[Updater]\r\n"
         "0=U0\r\n1=U1\r\n2=U2\r\n3=U3\r\n4=U4\r\n5=U5\r\n6=U6\r\n7=U7\r\n8=<AppName> U8\r\n";
}

struct EngineRun : FakeSetup {
  EngineRun() { SetConfigFile("Englishkw.lng", RunLanguageFile()); }

  // `setupKeys` go into [Setup]; `sections` follow it.
  void Script(const std::string& setupKeys, const std::string& sections = "") {
    script = DefaultScript() + setupKeys + sections;
  }

  // Start-up up to the wizard; the installing page is current.
  bool StartWizard() {
    const std::optional<int> code = Start();
    EXPECT_EQ(code, std::nullopt) << "start-up ended the setup";
    form.state.currentPage = Page::Installing;
    return !code.has_value();
  }

  // Runs the installation; the exit code when it ended the process.
  std::optional<int> Install() {
    try {
      RunInstallation(form);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  // Changes one value of the script in the work folder (after start-up).
  void SetScriptValue(const std::string& section, const std::string& key, const std::string& value) {
    form.state.setupScript.WriteString(section, key, value);
  }

  // "key=value" lines of a section of the run's uninstall data: the document
  // while the run holds it (a stage called on its own), the file the run
  // saved once it has ended.
  std::vector<std::string> UninstallLines(const std::string& section) {
    const IniDocument& open = form.state.uninstallData;
    const IniDocument data = open.IsOpen() ? open : IniDocument(fake.profile(), WorkDir() + "\\kwuninstall.ini");
    std::vector<std::string> lines;
    for (const std::string& key : data.ReadKeys(section)) lines.push_back(key + "=" + data.ReadString(section, key));
    return lines;
  }

  std::vector<std::string> LogLines() const { return form.LogList.Items(); }
  std::string Text(const std::string& path) { return FileText(path).value_or("<missing>"); }
};

}  // namespace kw::test
