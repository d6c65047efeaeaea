#include "platform/fake/fake_platform.h"

namespace kw::fake {

namespace {
constexpr const char* kNtCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
}

FakePlatform::FakePlatform() {
  files_.clock = [this] { return system_.now; };
  shell_.files = &files_;
  CreateStandardFolders();
  // Every Windows machine has a user's Software key.
  registry_.Create(RegRoot::CurrentUser, "Software", false);
  files_.journal = &journal_;
  registry_.journal = &journal_;
  profile_.journal = &journal_;
  system_.journal = &journal_;
  shell_.journal = &journal_;
  dialogs_.journal = &journal_;
  // What a Windows machine has registered about its owner, in both views.
  for (const bool view64 : {false, true}) {
    registry_.PutString(RegRoot::LocalMachine, kNtCurrentVersion, "RegisteredOwner", "Test User", view64);
    registry_.PutString(RegRoot::LocalMachine, kNtCurrentVersion, "RegisteredOrganization", "Test Company", view64);
  }
  // The system environment, with the expandable search path Windows ships.
  registry_.Put(RegRoot::LocalMachine, kEnvironment, "Path",
                RegValue{RegType::ExpandString, "%SystemRoot%\\system32;%SystemRoot%", 0, {}});
}

void FakePlatform::CreateStandardFolders() {
  files_.MakeFolders(system_.tempPath);
  files_.MakeFolders(system_.windowsFolder);
  files_.MakeFolders(system_.systemFolder);
  for (const auto& [csidl, folder] : system_.specialFolders) files_.MakeFolders(folder);
  files_.MakeFolders(files_.currentFolder);
}

}  // namespace kw::fake
