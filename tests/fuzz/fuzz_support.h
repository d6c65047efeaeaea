// What the fuzz targets share: a fresh fake machine per input, an engine run
// that ends (every question gets an answer that moves on), and the checks
// that hold whatever the input: nothing left in the temporary folder,
// nothing written outside the folders a run may write to, a bounded number
// of profile reads. A broken check prints what it saw and aborts, which
// libFuzzer reports with the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "form/form.h"
#include "platform/fake/fake_platform.h"
#include "setup/startup.h"

namespace kw::fuzz {

// The fake machine's temporary folder.
inline constexpr const char* kTempFolder = "C:\\Users\\Test\\Temp";

// A profile read budget far above any sound script of the sizes fuzzed.
inline constexpr int kProfileReadBudget = 20000;

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void Check(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

// Every regular file under `root`, as paths relative to it.
inline std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.insert(std::filesystem::relative(it->path(), root, ec).string());
  }
  return files;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0 && (text.size() == prefix.size() || text[prefix.size()] == '/');
}

struct Machine {
  Machine() {
    fake.profile().readLimit = kProfileReadBudget;
    // Abort in the box of a failed extraction (Retry would ask forever),
    // every other box its default button.
    fake.dialogs().responder = [](const MessageRequest& box) -> std::optional<MsgResult> {
      if (box.buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Abort;
      return std::nullopt;
    };
    fake.system().arguments = {"/S"};
    // What Windows keeps for the program-files placeholders.
    constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    fake.registry().PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files");
    fake.registry().PutString(RegRoot::LocalMachine, kCurrentVersion, "CommonFilesDir",
                              "C:\\Program Files\\Common Files");
  }

  // True when `file` (relative to the fake's root) lies where an
  // installation writes: Program Files, the start menus and the desktops.
  bool InInstallFolders(const std::string& file) {
    for (const char* folder : {"C:\\Program Files", "C:\\Users\\Test\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
                               "C:\\ProgramData\\Microsoft\\Windows\\Start Menu", "C:\\Users\\Test\\Desktop",
                               "C:\\Users\\Public\\Desktop"}) {
      const std::string disk = DiskFolder(folder);
      if (!disk.empty() && StartsWith(file, disk)) return true;
    }
    return false;
  }

  fake::FakePlatform fake;
  TForm1 form{fake.platform()};

  // The disk folder of a Windows folder of the fake, relative to its root.
  std::string DiskFolder(const std::string& windowsFolder) {
    const auto disk = fake.files().DiskPath(windowsFolder);
    if (!disk) return "";
    std::error_code ec;
    return std::filesystem::relative(*disk, fake.files().Root(), ec).string();
  }
};

// The exit codes a run may end with.
inline bool IsDocumentedExitCode(int code) { return code >= 0 && code <= 5; }

// Starts the setup file the machine holds as its own program, silently, and
// checks what every run must leave: a documented exit code, reached within
// the profile-read budget, and nothing in the temporary folder.
inline void StartSetupChecked(Machine& m) {
  std::optional<int> code;
  try {
    code = StartSetup(m.form);
  } catch (const fake::ProfileReadLimit&) {
    Fail("more than " + std::to_string(kProfileReadBudget) + " profile reads");
  }
  Check(code.has_value(), "a silent run came back without an exit code");
  Check(IsDocumentedExitCode(*code), "exit code " + std::to_string(*code));
  Check(m.fake.files().List(std::string(kTempFolder) + "\\*.*").empty(), "something stayed in the temporary folder");
}

}  // namespace kw::fuzz
