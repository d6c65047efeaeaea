// An installation as the uninstaller finds it: the fake machine, the
// installation folder with its Uninstall.ini, and a run of the uninstaller.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "uninstall/uninstaller.h"

namespace kw::test {

inline constexpr const char* kInstalledDir = "C:\\Program Files\\Test App";
inline constexpr const char* kInstalledGuid = "{7A2B-TEST}";

struct Installed : ::testing::Test {
  fake::FakePlatform fake;
  std::string dir = kInstalledDir;
  // [General] keys beyond the ones every installation has.
  std::string general;
  std::string admin = "1";

  std::string DataFile() const { return dir + "\\Uninstall.ini"; }

  // Writes Uninstall.ini: the messages, [General] and `sections`.
  void Record(const std::string& sections) {
    fake.files().MakeFolders(dir);
    fake.files().PutFile(DataFile(),
                         "[Messages]\r\n"
                         "0=Uninstall - Test App 1.0\r\n"
                         "1=Remove Test App?%nAll of it.\r\n"
                         "2=Test App was removed.\r\n"
                         "3=Visit the page?\r\n"
                         "4=Close Test App.\r\n"
                         "5=Restart now?\r\n"
                         "6=Administrators only.\r\n"
                         "[General]\r\n"
                         "AppName=Test App\r\nAppVersion=1.0\r\nGUID=" +
                             std::string(kInstalledGuid) + "\r\nAdmin=" + admin + "\r\nx64=0\r\nInstallDir=" + dir +
                             "\r\n" + general + sections);
  }

  int Run(const std::vector<std::string>& arguments = {"/S", "/L"}) {
    return uninstall::Uninstall(fake.platform(), dir, arguments);
  }

  std::vector<std::string> Log() {
    const std::optional<std::string> text = fake.files().ReadText("C:\\Users\\Test\\Temp\\KWUNINSTALLLOG.TXT");
    std::vector<std::string> lines;
    if (!text) return lines;
    size_t start = 0;
    for (size_t end; (end = text->find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text->substr(start, end - start));
    return lines;
  }

  // Log lines that start with `prefix`.
  std::vector<std::string> LogWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : Log()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
};

}  // namespace kw::test
