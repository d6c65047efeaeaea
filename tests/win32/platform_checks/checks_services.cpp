// Checks of the file, cabinet, registry, profile and system services.
#include "check.h"
#include "platform/admin_rights.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kwcheck {

using kw::win::WinCabinets;
using kw::win::WinFileSystem;

// Drives WinFileSystem through one file's whole life in a scratch sub-folder: create, write, cut,
// read, list, attributes, time, version and removal, each step relying on the one before.
void CheckFiles() {
  WinFileSystem fs;
  const std::string dir = ScratchDir() + "\\files";
  Expect(fs.MakeFolder(dir) && fs.FolderExists(dir) && !fs.FileExists(dir), "files: new folder");
  // The folder already exists from the line above, so a second MakeFolder must report failure.
  Expect(!fs.MakeFolder(dir), "files: making an existing folder fails");

  const std::string path = dir + "\\data.bin";
  auto out = fs.CreateForWrite(path);
  // Ten bytes are written, then cut to six; Close must succeed before ReadWholeFile reads the file
  // back through a separate handle.
  Expect(out && out->Write("0123456789", 10) && out->Truncate(6) && out->Close(), "files: write and cut");
  Expect(ReadWholeFile(path) == "012345", "files: cut length", ReadWholeFile(path));

  auto in = fs.OpenRead(path);
  char buffer[8] = {};
  // Seeking to offset 4 of a 6-byte file leaves two bytes, so an 8-byte read yields 2 bytes
  // starting with '4', and the next read yields 0.
  Expect(in && in->Size() == 6 && in->Seek(4) && in->Read(buffer, 8) == 2 && buffer[0] == '4' &&
             in->Read(buffer, 8) == 0,
         "files: size, seek and read to the end");
  // Releases the read handle before the attributes change and the file is removed.
  in.reset();

  const auto listing = fs.List(dir + "\\*.*");
  Expect(listing.size() == 1 && listing[0].name == "data.bin" && !listing[0].isFolder,
         "files: listing leaves out . and ..");
  Expect(fs.SetAttributes(path, kw::kAttrReadOnly | kw::kAttrHidden) &&
             (fs.Attributes(path).value_or(0) & (kw::kAttrReadOnly | kw::kAttrHidden)) ==
                 (kw::kAttrReadOnly | kw::kAttrHidden),
         "files: attributes round trip");
  // Clears read-only again, so that RemoveFile at the end is not refused.
  fs.SetAttributes(path, 0);

  SYSTEMTIME now;
  GetLocalTime(&now);
  // Only the date is compared; the file was written moments earlier, so hours and minutes are not
  // checked.
  const auto written = fs.LastWriteTime(path);
  Expect(written && written->year == now.wYear && written->month == now.wMonth && written->day == now.wDay,
         "files: last write time is local time");

  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const auto version = fs.FileVersion(std::string(system) + "\\kernel32.dll");
  Expect(version.has_value() && (*version)[0] > 0, "files: version of kernel32.dll");
  // data.bin holds only digits and no version resource, so no version comes back.
  Expect(!fs.FileVersion(path).has_value(), "files: no version in a data file");
  Expect(fs.RemoveFile(path) && !fs.FileExists(path) && fs.RemoveFolder(dir), "files: remove");
}

void CheckCabinets() {
  WinFileSystem fs;
  WinCabinets cabinets;
  const std::string dir = ScratchDir() + "\\cab";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string target = dir + "\\out";
  CreateDirectoryA(target.c_str(), nullptr);

  // These give 10819 and 8355. The even second 6 survives DOS halving, so the time check below can
  // ask for exactly 6.
  const uint16_t date = DosDate(2001, 2, 3), time = DosTime(4, 5, 6);
  const std::string cab = dir + "\\good.cab";
  WriteWholeFile(cab, MakeCabinet({{"a.txt", "alpha", date, time, FILE_ATTRIBUTE_ARCHIVE},
                                   {"sub\\deeper\\b.txt", "beta", date, time,
                                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}}));
  // An existing read-only file of the same name is replaced.
  WriteWholeFile(target + "\\a.txt", "old");
  SetFileAttributesA((target + "\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  // The destination carries a trailing backslash here; the relative-path check below passes one
  // without.
  const kw::CabResult result = cabinets.Extract(cab, target + "\\");
  Expect(result.ok, "cabinet: extraction with trailing backslash", result.error);
  Expect(ReadWholeFile(target + "\\a.txt") == "alpha", "cabinet: read-only file replaced");
  Expect(ReadWholeFile(target + "\\sub\\deeper\\b.txt") == "beta", "cabinet: stored folders recreated");
  const uint32_t attributes = fs.Attributes(target + "\\sub\\deeper\\b.txt").value_or(0);
  Expect((attributes & (kw::kAttrReadOnly | kw::kAttrHidden)) == (kw::kAttrReadOnly | kw::kAttrHidden),
         "cabinet: stored attributes applied", std::to_string(attributes));
  // a.txt is stored with only the archive bit, so the read-only bit of the replaced file must not
  // carry over.
  Expect((fs.Attributes(target + "\\a.txt").value_or(0) & kw::kAttrReadOnly) == 0,
         "cabinet: read-only taken from the cabinet, not the old file");
  const auto stamp = fs.LastWriteTime(target + "\\a.txt");
  Expect(stamp && stamp->year == 2001 && stamp->month == 2 && stamp->day == 3 && stamp->hour == 4 &&
             stamp->minute == 5 && stamp->second == 6,
         "cabinet: stored local date and time applied");

  // A relative cabinet path and a folder without trailing backslash.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  // The cabinet is named relative to this folder. The old current folder is restored afterwards,
  // because a folder that is a process's current directory cannot be removed when RemoveTree runs.
  SetCurrentDirectoryA(dir.c_str());
  const std::string second = target + "2";
  CreateDirectoryA(second.c_str(), nullptr);
  Expect(cabinets.Extract("good.cab", second).ok && ReadWholeFile(second + "\\a.txt") == "alpha",
         "cabinet: relative cabinet path");
  SetCurrentDirectoryA(current);

  // Names that would leave the folder fail the whole extraction before
  // anything of theirs is written.
  const struct {
    const char* label;
    std::string name;
  } escapes[] = {{"parent", "..\\evil.txt"},
                 {"nested parent", "sub\\..\\..\\evil.txt"},
                 {"rooted", "\\evil.txt"},
                 {"drive", std::string(1, dir[0]) + ":evil.txt"},
                 {"absolute", dir + "\\evil.txt"},
                 {"slash parent", "../evil.txt"},
                 {"three dots", "...\\evil.txt"},
                 {"dots and blank", ".. \\evil.txt"}};
  // Each round rewrites bad.cab with one unsafe name, the drive case using the scratch folder's
  // own letter as in C:evil.txt. It then checks that nothing landed in the cabinet's folder or in
  // the scratch root.
  for (const auto& escape : escapes) {
    const std::string bad = dir + "\\bad.cab";
    WriteWholeFile(bad, MakeCabinet({{escape.name, "evil", date, time, 0}}));
    const std::string inside = dir + "\\in";
    CreateDirectoryA(inside.c_str(), nullptr);
    const kw::CabResult refused = cabinets.Extract(bad, inside);
    Expect(!refused.ok && !fs.FileExists(dir + "\\evil.txt") && !fs.FileExists(ScratchDir() + "\\evil.txt"),
           std::string("cabinet: refuses ") + escape.label + " name");
  }

  // A harmless file stored before an unsafe name is not written either.
  {
    const std::string mixed = dir + "\\mixed.cab";
    // The safe name comes first, so the extractor must check every stored name before writing any
    // file.
    WriteWholeFile(mixed, MakeCabinet({{"first.txt", "fine", date, time, 0}, {"..\\evil.txt", "evil", date, time, 0}}));
    const std::string inside = dir + "\\mixedin";
    CreateDirectoryA(inside.c_str(), nullptr);
    Expect(!cabinets.Extract(mixed, inside).ok && !fs.FileExists(inside + "\\first.txt"),
           "cabinet: nothing written from a cabinet with an unsafe name");
  }

  // An existing hidden or system file is replaced like a read-only one.
  {
    const std::string hiddenDir = dir + "\\hidden";
    CreateDirectoryA(hiddenDir.c_str(), nullptr);
    WriteWholeFile(hiddenDir + "\\a.txt", "old");
    SetFileAttributesA((hiddenDir + "\\a.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Reuses good.cab from above, now with a hidden, system a.txt in the way.
    Expect(cabinets.Extract(dir + "\\good.cab", hiddenDir).ok && ReadWholeFile(hiddenDir + "\\a.txt") == "alpha",
           "cabinet: hidden and system file replaced");
  }

  // Text without the cabinet signature and a path that does not exist must both report failure.
  WriteWholeFile(dir + "\\junk.cab", "this is not a cabinet");
  Expect(!cabinets.Extract(dir + "\\junk.cab", target).ok, "cabinet: not a cabinet fails");
  Expect(!cabinets.Extract(dir + "\\missing.cab", target).ok, "cabinet: missing file fails");
}

void CheckRegistry() {
  kw::win::WinRegistry registry;
  const std::string path = "Software\\KWPlatformChecks\\Key";
  // Removes anything an earlier interrupted run may have left, so that the first Create can report
  // the key as new.
  registry.DeleteKey(kw::RegRoot::CurrentUser, path, false);
  bool created = false;
  auto key = registry.Create(kw::RegRoot::CurrentUser, path, false, &created);
  Expect(key && created, "registry: new key reported as new");
  auto again = registry.Create(kw::RegRoot::CurrentUser, path, false, &created);
  Expect(again && !created, "registry: existing key reported as existing");

  Expect(key->SetString("S", "text") && key->Query("S")->text == "text" &&
             key->Query("S")->type == kw::RegType::String,
         "registry: string");
  Expect(key->SetString("E", "%TEMP%\\x", kw::RegType::ExpandString) &&
             key->Query("E")->type == kw::RegType::ExpandString && key->Query("E")->text == "%TEMP%\\x",
         "registry: expandable string kept unexpanded");
  Expect(key->SetDword("D", 0x12345678) && key->Query("D")->dword == 0x12345678, "registry: dword");
  // Built with an explicit length because a plain literal would stop at the embedded zero; the
  // value must round-trip with that zero in it.
  Expect(key->SetString("M", std::string("a\0b", 3), kw::RegType::MultiString) &&
             key->Query("M")->text == std::string("a\0b", 3),
         "registry: multi-string");
  Expect(key->SetBinary("B", {1, 2, 3}) && key->Query("B")->bytes == std::vector<uint8_t>({1, 2, 3}),
         "registry: binary");
  // S, E, D, M and B were set above, so there are exactly five names.
  Expect(key->ValueNames().size() == 5, "registry: value names");
  Expect(key->DeleteValue("S") && !key->Query("S"), "registry: delete value");
  Expect(!registry.Open(kw::RegRoot::CurrentUser, path + "\\Missing", false, false), "registry: missing key");
  auto parent = registry.Open(kw::RegRoot::CurrentUser, "Software\\KWPlatformChecks", false, false);
  Expect(parent && parent->SubKeyNames() == std::vector<std::string>{"Key"}, "registry: sub-key names");
  // The parent handle comes from Open, not Create, and must reject SetDword.
  Expect(!parent->SetDword("X", 1), "registry: a read-only key refuses writes");
  // Both handles to the sub-key are released before the keys are deleted.
  key.reset();
  again.reset();
  // KWPlatformChecks still holds Key, so deleting it first must fail; only the leaf-first order
  // below succeeds.
  Expect(!registry.DeleteKey(kw::RegRoot::CurrentUser, "Software\\KWPlatformChecks", false),
         "registry: a key with sub-keys is not deleted");
  Expect(registry.DeleteKey(kw::RegRoot::CurrentUser, path, false) &&
             registry.DeleteKey(kw::RegRoot::CurrentUser, "Software\\KWPlatformChecks", false),
         "registry: delete keys");
}

// On 64-bit Windows the 64-bit view is another key than the 32-bit one;
// on 32-bit Windows both name the same key.
void CheckRegistryViews() {
  kw::win::WinRegistry registry;
  kw::win::WinSystem system;
  BOOL wow64 = FALSE;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time; where it is absent, wow64 stays FALSE and the system
  // is treated as 32-bit.
  if (auto isWow64 = kw::win::LookUp<IsWow64Fn>(GetModuleHandleA("kernel32.dll"), "IsWow64Process")) {
    isWow64(GetCurrentProcess(), &wow64);
  }
  const std::string path = "Software\\KWPlatformChecksView";
  // Writing under LocalMachine relies on administrator rights, which Wine's user has.
  auto key64 = registry.Create(kw::RegRoot::LocalMachine, path, true);
  Expect(key64 != nullptr, "registry view: create in the 64-bit view");
  key64.reset();
  const bool seen32 = registry.Open(kw::RegRoot::LocalMachine, path, false, false) != nullptr;
  // Under WOW64, the key made in the 64-bit view must be invisible to the default view; on 32-bit
  // Windows the same open must find it.
  Expect(seen32 == !wow64, wow64 ? "registry view: 64-bit key not in the 32-bit view"
                                 : "registry view: one view on 32-bit Windows");
  Expect(registry.DeleteKey(kw::RegRoot::LocalMachine, path, true), "registry view: delete in the 64-bit view");

  void* state = nullptr;
  // state is opaque: the disable call fills it, and it is handed back unchanged to restore
  // redirection.
  const bool disabled = system.DisableFsRedirection(&state);
  Expect(disabled == (wow64 != FALSE), "system: file-system redirection switch only under WOW64");
  if (disabled) Expect(system.RevertFsRedirection(state), "system: redirection restored");
}

void CheckProfile() {
  kw::win::WinProfile profile;
  const std::string file = ScratchDir() + "\\p.ini";
  // Section One lists b before a, with blanks and quotes around a's value; section Two holds a
  // 3000-character value.
  WriteWholeFile(file, "[One]\r\nb=2\r\na = \"quoted\" \r\n[Two]\r\nlong=" + std::string(3000, 'x') + "\r\n");
  // A lower-case section name and an upper-case key still match, and the blanks and quotes around
  // the value are stripped.
  Expect(profile.ReadString(file, "one", "A", "d") == "quoted", "profile: case, trimming and quotes");
  Expect(profile.ReadString(file, "One", "missing", "d") == "d", "profile: default");
  // 3000 stored characters come back as 2047.
  Expect(profile.ReadString(file, "Two", "long", "").size() == 2047, "profile: value cut to 2047");
  // Keys come back in file order, b then a, not in sorted order.
  Expect(profile.ReadKeys(file, "One") == std::vector<std::string>({"b", "a"}), "profile: keys in file order");
  Expect(profile.ReadSections(file) == std::vector<std::string>({"One", "Two"}), "profile: sections");
  Expect(profile.WriteString(file, "Three", "k", "v") && profile.ReadString(file, "Three", "k", "") == "v",
         "profile: write");
}

void CheckSystem() {
  kw::win::WinSystem system;
  const std::string longValue(600, 'v');
  // The 600-character value must come back whole, not cut.
  SetEnvironmentVariableA("KW_CHECK_LONG", longValue.c_str());
  Expect(system.EnvironmentVariable("KW_CHECK_LONG") == longValue, "system: long environment value read whole");
  Expect(!system.EnvironmentVariable("KW_CHECK_MISSING").has_value(), "system: missing environment variable");
  const std::string temp = system.TempPath();
  Expect(!temp.empty() && temp.back() == '\\', "system: temporary folder with trailing backslash", temp);
  Expect(system.ModulePath().find("platform_checks.exe") != std::string::npos, "system: module path",
         system.ModulePath());
  Expect(system.SpecialFolder(0x0005 /* CSIDL_PERSONAL */).has_value(), "system: special folder");
  Expect(!system.SystemFolder().empty() && !system.WindowsFolder().empty(), "system: Windows folders");
  // Only non-empty output is required, since the format follows the locale; both texts are shown
  // as the detail.
  const kw::LocalDateTime when{2024, 12, 31, 23, 59, 58, 0};
  Expect(!system.FormatShortDate(when).empty() && !system.FormatLongTime(when).empty(),
         "system: date and time formats", system.FormatShortDate(when) + " " + system.FormatLongTime(when));
  // Depends on Wine's default user being an administrator.
  Expect(kw::IsAdministrator(system), "system: Wine's user is an administrator");
  // Where the system has no membership check the token's groups are read:
  // Wine's user has Administrators among them, enabled.
  const std::optional<std::vector<kw::TokenGroup>> groups = system.TokenGroups();
  std::string listed;
  // Each group is listed as sid/attributes for the failure detail; a missing group list leaves the
  // text empty.
  for (const kw::TokenGroup& group : groups.value_or(std::vector<kw::TokenGroup>{})) {
    listed += group.sid + "/" + std::to_string(group.attributes) + " ";
  }
  // Having no group list at all counts as a failure, as does a list that GroupsHoldBuiltinMember
  // rejects.
  const bool administrators = groups && kw::GroupsHoldBuiltinMember(*groups, kw::kAdministratorsRid);
  Expect(administrators, "system: the token's groups hold Administrators, enabled", listed);
}

}  // namespace kwcheck
