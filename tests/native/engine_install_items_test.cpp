// [Others]: fonts, COM servers, type libraries, the screensaver and the
// wallpaper, what each leaves for the uninstaller, and how a failure is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/font_names.h"
#include "engine_run_support.h"
#include "memory_file.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every item path in these tests is built by appending to this folder, so kApp must not end in a
// backslash.
const std::string kApp = kAppDir;
// A registered font is listed under this key by its full name with " (TrueType)" appended, under
// the local machine or, when machine writes are refused, under the current user.
const std::string kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// One entry of a font's name table. Platform 3 records are written two bytes per character, a zero
// byte before each ASCII byte, while other platforms keep one byte per character.
struct NameRecord {
  uint16_t platform, encoding, language, nameId;
  std::string text;  // ASCII; stored as UTF-16BE for the Windows platform
};

// A font file with only the table directory and a name table: all the
// engine reads of it. `collection` wraps it as the first font of a ".ttc".
std::string FontBytes(const std::vector<NameRecord>& names, bool collection = false) {
  std::string out;
  // Writes big-endian, high byte first, so 0x0409 becomes the bytes 0x04, 0x09.
  auto u16 = [&](uint16_t v) { out += static_cast<char>(v >> 8), out += static_cast<char>(v & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v >> 16)), u16(static_cast<uint16_t>(v)); };
  // Table offsets count from the start of the file, so inside a collection they move past the
  // 16-byte collection header.
  const uint32_t base = collection ? 16 : 0;
  // The collection header is the tag, version 1.0, a font count of one, and offset 16, where the
  // single font's table directory starts right after this header.
  if (collection) out += "ttcf", u32(0x00010000), u32(1), u32(16);
  std::string strings;
  // For each record, its stored length and its offset within the string storage, both in bytes
  // after any two-byte widening.
  std::vector<std::pair<uint16_t, uint16_t>> placed;
  for (const NameRecord& n : names) {
    std::string stored;
    for (char c : n.text) {
      if (n.platform == 3) stored += '\0';
      stored += c;
    }
    // For example, "Deutsch" on platform 3 is stored as 14 bytes, at an offset equal to the total
    // bytes of the records before it.
    placed.emplace_back(static_cast<uint16_t>(stored.size()), static_cast<uint16_t>(strings.size()));
    strings += stored;
  }
  // The name table follows the 12-byte offset table and the one 16-byte table record, so it starts
  // at 28, or at 44 inside a collection.
  const uint32_t nameOffset = base + 12 + 16;
  // The name table holds a 6-byte header, 12 bytes per record, then the strings. One 15-character
  // Windows name gives 6 + 12 + 30 = 48.
  const uint32_t nameLength = static_cast<uint32_t>(6 + names.size() * 12 + strings.size());
  // The offset table: sfnt version 1.0, one table, searchRange 16, and entrySelector and
  // rangeShift both 0.
  u32(0x00010000), u16(1), u16(16), u16(0), u16(0);
  // The checksum is left at 0; only the tag, offset and length are filled in.
  out += "name", u32(0), u32(nameOffset), u32(nameLength);
  // The name-table header: format 0, the record count, and the offset of the string storage from
  // the start of the name table.
  u16(0), u16(static_cast<uint16_t>(names.size())), u16(static_cast<uint16_t>(6 + names.size() * 12));
  for (size_t i = 0; i < names.size(); ++i) {
    u16(names[i].platform), u16(names[i].encoding), u16(names[i].language), u16(names[i].nameId);
    u16(placed[i].first), u16(placed[i].second);
  }
  // The strings go last, at the storage offset written in the header.
  return out + strings;
}

// The Windows English full name (ID 4) beats a German one, a Windows name beats a Mac one, a
// family name (ID 1) is never used, and a collection is read through its first font.
TEST(FontNames, FullNameAsWindowsListsIt) {
  const NameRecord mac{1, 0, 0, 4, "Mac Name"}, german{3, 1, 0x407, 4, "Deutsch"},
      english{3, 1, 0x409, 4, "Probe Sans Bold"}, family{3, 1, 0x409, 1, "Probe Sans"},
      accented{3, 1, 0x409, 4, "Caf\xE9"};
  // The second-to-last case is 76 bytes long and is cut at 40, which is 12 bytes into the name
  // table: the 6-byte header and half of the first record. A character beyond ASCII comes back as
  // "?".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {FontBytes({mac, family, german, english}), "Probe Sans Bold"},
      {FontBytes({mac, german}), "Deutsch"},
      {FontBytes({family, mac}), "Mac Name"},
      {FontBytes({english}, true), "Probe Sans Bold"},
      {FontBytes({family}), std::nullopt},
      {FontBytes({accented}), "Caf?"},
      {"not a font at all", std::nullopt},
      {FontBytes({english}).substr(0, 40), std::nullopt},  // cut inside the name table
  };
  // Each byte string is read through an in-memory file. nullopt means no full name could be taken
  // from it.
  for (const auto& [bytes, expected] : cases) {
    MemoryReadFile file(bytes);
    EXPECT_EQ(ReadFontFullName(file), expected);
  }
}

// Every [Install] text the run shows, to see which item set which.
std::string ItemLanguageFile() {
  // The new progress texts 7–9 are inserted before entry 10, and the error messages 21–23 after
  // entry 15, so both sections stay in numeric order.
  std::string text = ReplaceAll(RunLanguageFile(), "10=Almost done...\r\n",
                                "7=Registering fonts...\r\n8=Registering servers...\r\n"
                                "9=Registering type libraries...\r\n10=Almost done...\r\n");
  // In the boxes "<#>" becomes a line break, so entry 21 with the font path shows as "Error
  // registering font:\r\n" followed by the path.
  return ReplaceAll(text, "15=Error creating registry key:<#>%s\r\n",
                    "15=Error creating registry key:<#>%s\r\n21=Error registering font:<#>%s\r\n"
                    "22=Unable to register DLL/OCX:<#>%s\r\n23=Unable to register Type Library:<#>%s\r\n");
}

// One [Others] record, written as kind*?path*?keep flag, together with what it should leave
// behind: the uninstall section and its lines, at most one log line and at most one error box.
// check runs last, for effects specific to the kind.
struct ItemCase {
  const char* name;
  std::string record;
  std::function<void(EngineRun&)> arrange;
  std::string section;                // of the uninstall data, with the expected lines
  // The exact "index=path" lines expected in section, in order; empty when the item records
  // nothing.
  std::vector<std::string> recorded;
  std::string log;                    // the one log line, empty for none
  std::string message;                // the one box, empty for none
  std::function<void(EngineRun&)> check;
};

const std::string kFont = kApp + "\\probe.ttf";
const std::string kServer = kApp + "\\server.dll";
const std::string kTlb = kApp + "\\types.tlb";
const std::string kSaver = kApp + "\\flying.scr";
const std::string kPicture = kApp + "\\sky.bmp";

// A valid font whose Windows English full name is "Probe Sans", so it is listed as "Probe Sans
// (TrueType)".
void PutFont(EngineRun& run) { run.files.PutFile(kFont, FontBytes({{3, 1, 0x409, 4, "Probe Sans"}})); }

// The kind is matched regardless of case and the path may contain <InstallDir>. A kept font is not
// recorded, but a kept screensaver is, and a wallpaper is recorded even when its file is missing.
// An unknown kind and a record with an empty third field do nothing and report nothing.
TEST(InstallItems, KindsWhatTheyDoAndRecord) {
  const ItemCase cases[] = {
      {"font: added, announced, listed and recorded", "FONT*?<InstallDir>\\probe.ttf*?NO", PutFont, "Fonts",
       {"0=" + kFont}, "", "",
       [](EngineRun& r) {
         EXPECT_THAT(r.shell.fontsAdded, ElementsAre(kFont));
         // Adding a font is followed by a font-change broadcast.
         EXPECT_THAT(r.shell.broadcasts, ElementsAre(fake::FakeShell::kFontChange));
         EXPECT_EQ(r.registry.Value(RegRoot::LocalMachine, kFontsKey, "Probe Sans (TrueType)")->text, kFont);
       }},
      {"font kept at uninstall: not recorded", "font*?" + kFont + "*?yes", PutFont, "Fonts", {}, "", "",
       [](EngineRun& r) { EXPECT_THAT(r.shell.fontsAdded, ElementsAre(kFont)); }},
      {"font without machine rights: listed for the user", "FONT*?" + kFont + "*?NO",
       [](EngineRun& r) {
         PutFont(r);
         // With machine writes refused, the font is still added and recorded, only listed under
         // the current user.
         r.registry.machineWritesDenied = true;
       },
       "Fonts", {"0=" + kFont}, "", "",
       [](EngineRun& r) {
         EXPECT_EQ(r.registry.Value(RegRoot::CurrentUser, kFontsKey, "Probe Sans (TrueType)")->text, kFont);
       }},
      {"a file that is no font", "FONT*?" + kFont + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kFont, "text");
         // The file exists but the shell refuses to add it, so no Fonts key is created and nothing
         // is recorded.
         r.shell.addFontFails = true;
       },
       "Fonts", {}, "Error font: " + kFont, "Error registering font:\r\n" + kFont,
       [](EngineRun& r) { EXPECT_FALSE(r.registry.HasKey(RegRoot::LocalMachine, kFontsKey)); }},
      {"missing font", "FONT*?" + kFont + "*?NO", nullptr, "Fonts", {}, "Error font file: " + kFont,
       "File not found:\r\n" + kFont, [](EngineRun& r) { EXPECT_THAT(r.shell.fontsAdded, ElementsAre()); }},
      {"server registered", "DLL/ACTIVEX*?" + kServer + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kServer, "MZ");
         // The four server outcomes: Registered and Refused are both recorded, Refused so the
         // uninstaller can still unregister it; NoEntryPoint and NotLoaded are reported and not
         // recorded.
         r.shell.comServers[kServer] = ComRegistration::Registered;
       },
       "ActiveX", {"0=" + kServer}, "", "", nullptr},
      {"server refusing twice: reported, recorded for its clean-up", "DLL/ACTIVEX*?" + kServer + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kServer, "MZ");
         r.shell.comServers[kServer] = ComRegistration::Refused;
       },
       "ActiveX", {"0=" + kServer}, "Error activex: " + kServer, "Unable to register DLL/OCX:\r\n" + kServer, nullptr},
      {"server without an entry point", "DLL/ACTIVEX*?" + kServer + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kServer, "MZ");
         r.shell.comServers[kServer] = ComRegistration::NoEntryPoint;
       },
       "ActiveX", {}, "Error activex: " + kServer, "Unable to register DLL/OCX:\r\n" + kServer, nullptr},
      {"server that does not load", "DLL/ACTIVEX*?" + kServer + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kServer, "MZ");
         r.shell.comServers[kServer] = ComRegistration::NotLoaded;
       }, "ActiveX", {}, "Error activex: " + kServer,
       "Unable to register DLL/OCX:\r\n" + kServer, nullptr},
      {"type library", "TYPE LIBRARY*?" + kTlb + "*?NO",
       [](EngineRun& r) { r.files.PutFile(kTlb, "MSFT"); },
       "TypeLibrary", {"0=" + kTlb}, "", "",
       [](EngineRun& r) { EXPECT_THAT(r.shell.typeLibrariesRegistered, ElementsAre(kTlb)); }},
      {"type library that does not load", "TYPE LIBRARY*?" + kTlb + "*?NO",
       [](EngineRun& r) {
         r.files.PutFile(kTlb, "MSFT");
         r.shell.brokenTypeLibraries.insert(kTlb);
       }, "TypeLibrary", {}, "Error tlb: " + kTlb,
       "Unable to register Type Library:\r\n" + kTlb, nullptr},
      {"screensaver: the system's rundll32, recorded even when kept", "SCREENSAVER*?" + kSaver + "*?YES",
       [](EngineRun& r) { r.files.PutFile(kSaver, "MZ"); }, "ScreenSaver", {"0=" + kSaver}, "", "",
       [](EngineRun& r) {
         ASSERT_EQ(r.shell.opened.size(), 1u);
         // The screensaver is handed to the system's rundll32 with the desk.cpl InstallScreenSaver
         // entry and the path as its parameter.
         EXPECT_EQ(r.shell.opened[0].file, "C:\\Windows\\system32\\rundll32.exe");
         EXPECT_EQ(r.shell.opened[0].parameters, "desk.cpl,InstallScreenSaver " + kSaver);
       }},
      {"missing screensaver", "SCREENSAVER*?" + kSaver + "*?NO", nullptr, "ScreenSaver", {},
       "Error src file: " + kSaver, "File not found:\r\n" + kSaver, nullptr},
      {"wallpaper, even of a missing file", "WALLPAPER*?" + kPicture + "*?YES", nullptr, "Wallpaper",
       {"0=" + kPicture}, "", "",
       [](EngineRun& r) {
         EXPECT_EQ(r.registry.Value(RegRoot::CurrentUser, "Control Panel\\Desktop", "Wallpaper")->text, kPicture);
         // The wallpaper is set untiled, with TileWallpaper "0", next to the path itself.
         EXPECT_EQ(r.registry.Value(RegRoot::CurrentUser, "Control Panel\\Desktop", "TileWallpaper")->text, "0");
         // When the key cannot be created, the next case expects no wallpaper set, no line
         // recorded and no error reported.
         EXPECT_THAT(r.shell.wallpapers, ElementsAre(kPicture));
       }},
      {"wallpaper whose key cannot be written: passed over",
       "WALLPAPER*?" + kPicture + "*?NO",
       [](EngineRun& r) { r.registry.FailCreate(RegRoot::CurrentUser, "Control Panel\\Desktop"); }, "Wallpaper", {},
       "", "", [](EngineRun& r) { EXPECT_THAT(r.shell.wallpapers, ElementsAre()); }},
      {"unknown kind", "FONTS*?" + kFont + "*?NO", PutFont, "Fonts", {}, "", "",
       [](EngineRun& r) { EXPECT_THAT(r.shell.fontsAdded, ElementsAre()); }},
      {"empty Keep field lost: two fields", "FONT*?" + kFont + "*?", PutFont, "Fonts", {}, "", "",
       [](EngineRun& r) { EXPECT_THAT(r.shell.fontsAdded, ElementsAre()); }},
  };
  // Every case runs twice, once with a window and once silently. Silence only hides the box; the
  // log line, the error flag and the uninstall lines must match.
  for (const ItemCase& c : cases) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (silent ? ", silent" : ""));
      EngineRun run;
      run.SetConfigFile("Englishkw.lng", ItemLanguageFile());
      // Uninstall=1 keeps uninstall data so that the expected section can be read, and the single
      // record goes under key 0.
      run.Script("Uninstall=1\r\n", "[Others]\r\n0=" + c.record + "\r\n");
      ASSERT_TRUE(run.StartWizard());
      // Set after StartWizard, so it applies only to the install stage.
      run.form.state.silentSetup = silent;
      // The install folder exists in every case; only the item files differ, and arrange places
      // them.
      run.files.MakeFolders(kApp);
      if (c.arrange) c.arrange(run);
      // An OK answer is queued only when a box is expected and a window is shown.
      if (!c.message.empty() && !silent) run.dialogs.Answer(MsgResult::Ok);
      // Item failures never end the run: Install returns no exit code in every case.
      ASSERT_EQ(run.Install(), std::nullopt);
      EXPECT_THAT(run.UninstallLines(c.section), ElementsAreArray(c.recorded));
      EXPECT_EQ(run.LogLines(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
      // Every case that logs a line also sets errorsOccurred, and no silent pass-over such as the
      // unwritable wallpaper key sets it.
      EXPECT_EQ(run.form.state.errorsOccurred, !c.log.empty());
      if (c.message.empty() || silent) {
        EXPECT_THAT(run.dialogs.boxes, ElementsAre());
      } else {
        ASSERT_EQ(run.dialogs.boxes.size(), 1u);
        EXPECT_EQ(run.dialogs.boxes[0].request.text, c.message);
        EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
        EXPECT_EQ(run.dialogs.boxes[0].request.caption, "Setup");
      }
      if (c.check) c.check(run);
    }
  }
}

// Record 1 is empty and skipped. The same font listed twice is added twice but recorded once. The
// progress label changes only for kinds that have a text.
TEST(InstallItems, ProgressTextPerKindAndOneLinePerPath) {
  EngineRun run;
  run.SetConfigFile("Englishkw.lng", ItemLanguageFile());
  // Records 0 and 2 are the same font, 3 is a server that registers, and 4 is a wallpaper that has
  // no file.
  run.Script("Uninstall=1\r\n", "[Others]\r\n0=FONT*?" + kFont + "*?NO\r\n1=\r\n2=FONT*?" + kFont +
                                    "*?NO\r\n3=DLL/ACTIVEX*?" + kServer + "*?NO\r\n4=WALLPAPER*?" + kPicture +
                                    "*?NO\r\n");
  ASSERT_TRUE(run.StartWizard());
  PutFont(run);
  run.files.PutFile(kServer, "MZ");
  run.shell.comServers[kServer] = ComRegistration::Registered;
  std::vector<std::string> tasks;
  // Collects each new label text at every message pump, dropping repeats, so tasks ends up holding
  // the sequence of distinct texts.
  run.dialogs.OnEveryPump([&] {
    if (tasks.empty() || tasks.back() != run.form.LTask.Text()) tasks.push_back(run.form.LTask.Text());
  });
  ASSERT_EQ(run.Install(), std::nullopt);
  EXPECT_THAT(run.UninstallLines("Fonts"), ElementsAre("0=" + kFont));
  // Both font records reach the shell even though the uninstall data keeps one line.
  EXPECT_THAT(run.shell.fontsAdded, ElementsAre(kFont, kFont));
  // The wallpaper leaves the server's text standing until the run's end.
  ASSERT_GE(tasks.size(), 3u);
  // Only the tail is checked, because earlier stages of the run set their own texts first.
  EXPECT_THAT(std::vector<std::string>(tasks.end() - 3, tasks.end()),
              ElementsAre("Registering fonts...", "Registering servers...", "Almost done..."));
}

TEST(InstallItems, RedirectionOffForEachCheckedItemOfA64BitSetup) {
  EngineRun run;
  // x64=1 turns on file-system redirection handling. gone.dll has no file, s.dll does, and the
  // wallpaper path is outside the app folder.
  run.Script("x64=1\r\n", "[Others]\r\n0=DLL/ACTIVEX*?C:\\Windows\\system32\\gone.dll*?NO\r\n"
                          "1=DLL/ACTIVEX*?C:\\Windows\\system32\\s.dll*?NO\r\n2=WALLPAPER*?C:\\p.bmp*?NO\r\n");
  ASSERT_TRUE(run.StartWizard());
  run.files.PutFile("C:\\Windows\\system32\\s.dll", "MZ");
  // Silent, so the missing DLL's error needs no answered box.
  run.form.state.silentSetup = true;
  ASSERT_EQ(run.Install(), std::nullopt);
  // Start-up's commands, the run, one per checked item; the wallpaper has none.
  EXPECT_EQ(run.system.disableRedirectionCalls, 4);
  EXPECT_EQ(run.system.revertRedirectionCalls, 4);
  // Each disable call is matched by a revert, so redirection is back on after the run.
  EXPECT_FALSE(run.system.redirectionOff);
}

}  // namespace
}  // namespace kw::test
