// The fake registry: case, views, deletion rules and faults as the engine
// meets them on Windows.
#include "platform/fake/fake_registry.h"

#include <gtest/gtest.h>

namespace kw::fake {
namespace {

TEST(FakeRegistry, KeysAndValuesIgnoreCaseAndCreateTellsWhatIsNew) {
  FakeRegistry registry;
  bool created = false;
  // The last flag selects the view (false is the 32-bit one, see below); created reports whether
  // the key was new.
  auto key = registry.Create(RegRoot::CurrentUser, "Software\\Maker\\App", false, &created);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(created);
  ASSERT_TRUE(key->SetString("Path", "C:\\App"));
  // Stored little-endian, so the raw bytes read back as 4, 3, 2, 1.
  ASSERT_TRUE(key->SetDword("Count", 0x01020304));
  ASSERT_TRUE(key->SetString("Expand", "%TEMP%", RegType::ExpandString));
  // The empty name addresses the key's default value.
  ASSERT_TRUE(key->SetString("", "default"));

  // A different case and a trailing backslash name the same key, so nothing is created.
  auto again = registry.Create(RegRoot::CurrentUser, "SOFTWARE\\maker\\APP\\", false, &created);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(created);
  // The third argument asks for write access and the fourth for the 64-bit view; this handle is
  // read-only.
  auto read = registry.Open(RegRoot::CurrentUser, "software\\MAKER\\app", false, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Query("PATH")->text, "C:\\App");
  // String data keeps its terminating zero: six characters give seven bytes.
  EXPECT_EQ(read->Query("path")->bytes, (std::vector<uint8_t>{'C', ':', '\\', 'A', 'p', 'p', 0}));
  EXPECT_EQ(read->Query("count")->dword, 0x01020304u);
  EXPECT_EQ(read->Query("count")->bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(read->Query("expand")->type, RegType::ExpandString);
  EXPECT_EQ(read->Query("")->text, "default");
  EXPECT_EQ(read->Query("missing"), std::nullopt);
  // Names come back in the order they were set, spelled as first written ("Path", not "PATH").
  EXPECT_EQ(read->ValueNames(), (std::vector<std::string>{"Path", "Count", "Expand", ""}));
  // A key opened for reading refuses changes, as one opened with KEY_READ.
  EXPECT_FALSE(read->SetString("Path", "x"));
  EXPECT_FALSE(read->DeleteValue("Path"));
  // Each root is its own tree; a CurrentUser key does not show under LocalMachine.
  EXPECT_EQ(registry.Open(RegRoot::LocalMachine, "Software\\Maker\\App", false, false), nullptr);
}

// A 32-bit program on 64-bit Windows sees HKLM\SOFTWARE through
// Wow6432Node unless it asks for the 64-bit view; other roots are shared.
TEST(FakeRegistry, ThirtyTwoAndSixtyFourBitViews) {
  FakeRegistry registry;
  // Created through the 32-bit view, this key lands under SOFTWARE\Wow6432Node, which is where the
  // 64-bit lookups below find it.
  ASSERT_NE(registry.Create(RegRoot::LocalMachine, "SOFTWARE\\Maker", false), nullptr);
  ASSERT_NE(registry.Create(RegRoot::LocalMachine, "Software\\Native", true), nullptr);
  ASSERT_NE(registry.Create(RegRoot::CurrentUser, "Software\\Shared", false), nullptr);

  EXPECT_TRUE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Maker", false));
  EXPECT_FALSE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Maker", true));
  EXPECT_TRUE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Maker", true));
  EXPECT_TRUE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Native", true));
  EXPECT_FALSE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Native", false));
  EXPECT_TRUE(registry.HasKey(RegRoot::CurrentUser, "Software\\Shared", true));

  FakeRegistry plain;  // a 32-bit Windows: one view
  // With wow64 off there is a single tree, so either view flag finds the same key.
  plain.wow64 = false;
  ASSERT_NE(plain.Create(RegRoot::LocalMachine, "SOFTWARE\\Maker", false), nullptr);
  EXPECT_TRUE(plain.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Maker", true));
}

TEST(FakeRegistry, DeleteKeyOnlyWithoutSubKeys) {
  FakeRegistry registry;
  ASSERT_NE(registry.Create(RegRoot::ClassesRoot, ".abc\\shell\\open", false), nullptr);
  auto handle = registry.Open(RegRoot::ClassesRoot, ".abc\\shell\\open", true, false);
  ASSERT_NE(handle, nullptr);
  // Refused while shell\open still sits below .abc; keys must be removed bottom-up.
  EXPECT_FALSE(registry.DeleteKey(RegRoot::ClassesRoot, ".abc", false));
  EXPECT_TRUE(registry.DeleteKey(RegRoot::ClassesRoot, ".ABC\\Shell\\Open", false));
  // The key is already gone, so a second delete fails.
  EXPECT_FALSE(registry.DeleteKey(RegRoot::ClassesRoot, ".abc\\shell\\open", false));
  // A handle to a deleted key fails like a stale handle.
  EXPECT_FALSE(handle->SetString("x", "y"));
  EXPECT_TRUE(registry.DeleteKey(RegRoot::ClassesRoot, ".abc\\shell", false));
  EXPECT_TRUE(registry.DeleteKey(RegRoot::ClassesRoot, ".abc", false));
  EXPECT_FALSE(registry.HasKey(RegRoot::ClassesRoot, ".abc"));
  // The empty path names the root itself, which cannot be deleted.
  EXPECT_FALSE(registry.DeleteKey(RegRoot::ClassesRoot, "", false));
}

TEST(FakeRegistry, InjectedFaults) {
  FakeRegistry registry;
  // Fault paths match without regard to case or a trailing backslash, as the create on the next
  // lines shows.
  registry.FailCreate(RegRoot::LocalMachine, "SOFTWARE\\Denied");
  registry.FailSet(RegRoot::CurrentUser, "Software\\ReadOnly");
  // A refused create leaves no key behind.
  EXPECT_EQ(registry.Create(RegRoot::LocalMachine, "software\\denied\\", false), nullptr);
  EXPECT_FALSE(registry.HasKey(RegRoot::LocalMachine, "SOFTWARE\\Denied"));
  auto key = registry.Create(RegRoot::CurrentUser, "SOFTWARE\\READONLY", false);
  ASSERT_NE(key, nullptr);
  // Every setter on the marked key fails and each failure counts: one create plus three sets gives
  // 4.
  EXPECT_FALSE(key->SetString("a", "b"));
  EXPECT_FALSE(key->SetDword("a", 1));
  EXPECT_FALSE(key->SetBinary("a", {1}));
  EXPECT_EQ(registry.faultsHit, 4);
  // Under LocalMachine, reads still work while write-opens, creates and deletes fail, adding three
  // faults for 7; CurrentUser is untouched.
  registry.machineWritesDenied = true;
  registry.PutString(RegRoot::LocalMachine, "SOFTWARE\\Maker", "v", "1");
  EXPECT_NE(registry.Open(RegRoot::LocalMachine, "SOFTWARE\\Maker", false, false), nullptr);
  EXPECT_EQ(registry.Open(RegRoot::LocalMachine, "SOFTWARE\\Maker", true, false), nullptr);
  EXPECT_EQ(registry.Create(RegRoot::LocalMachine, "SOFTWARE\\Other", false), nullptr);
  EXPECT_FALSE(registry.DeleteKey(RegRoot::LocalMachine, "SOFTWARE\\Maker", false));
  EXPECT_NE(registry.Create(RegRoot::CurrentUser, "Software\\Other", false), nullptr);
  EXPECT_EQ(registry.faultsHit, 7);
  // Arranging a test bypasses the faults.
  registry.PutString(RegRoot::CurrentUser, "Software\\ReadOnly", "a", "b");
  EXPECT_EQ(registry.Value(RegRoot::CurrentUser, "Software\\ReadOnly", "A")->text, "b");
}

}  // namespace
}  // namespace kw::fake
