// One fake of every platform service, wired together, with typed access for
// tests that arrange and inspect them. The standard folders of FakeSystem
// (temporary, Windows, system, the special folders) exist on the fake disk.
#pragma once

#include "platform/fake/change_journal.h"
#include "platform/fake/fake_cabinets.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_profile.h"
#include "platform/fake/fake_registry.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_system.h"
#include "platform/platform.h"

namespace kw::fake {

class FakePlatform {
 public:
  FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  Platform& platform() { return platform_; }

  FakeFileSystem& files() { return files_; }
  FakeRegistry& registry() { return registry_; }
  FakeProfile& profile() { return profile_; }
  FakeCabinets& cabinets() { return cabinets_; }
  FakeSystem& system() { return system_; }
  FakeShell& shell() { return shell_; }
  FakeDialogs& dialogs() { return dialogs_; }
  // Every change made through the platform since the platform was made.
  ChangeJournal& journal() { return journal_; }

  // Creates the folders FakeSystem names (after a test changed them).
  void CreateStandardFolders();

 private:
  ChangeJournal journal_;
  FakeFileSystem files_;
  FakeRegistry registry_;
  FakeProfile profile_{files_};
  FakeCabinets cabinets_{files_};
  FakeSystem system_;
  FakeShell shell_;
  FakeDialogs dialogs_;
  Platform platform_{files_, registry_, profile_, cabinets_, system_, shell_, dialogs_};
};

}  // namespace kw::fake
