// The packer: package layout, script fields it fills, cabinet contents read
// back with an independent reader (libmspack), determinism, input errors.
#include <gtest/gtest.h>
#include <mspack.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "memory_file.h"
#include "temp_dir.h"
#include "mksetup/package_writer.h"
#include "mksetup/product_folder.h"
#include "mksetup/script_text.h"
#include "base/text_util.h"
#include "engine/integrity_block.h"
#include "engine/package.h"

namespace kw::pack {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteText;

// Byte copy of a string, for the small literal files the tests pack.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Filler that compresses poorly enough to give cabinets of some size.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    // One linear congruential step per byte, so the same size and seed give the same bytes on
    // every run; the determinism test depends on that.
    seed = seed * 1103515245 + 12345;
    // Keeps bits 16 to 23 of the new state; the low bits of such a generator cycle quickly.
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Little-endian 32-bit read at at..at+3, unchecked against the vector's end; the top byte is
// widened to uint32_t before the shift of 24 so it never lands in an int's sign bit. Example:
// bytes 70 11 01 00 (hex) give 70000.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// Dates and times are packed back into DOS form so they compare directly with the values a
// CabEntry carries.
struct ExtractedFile {
  std::string name;
  std::string data;
  uint16_t dosDate = 0, dosTime = 0;
  int attributes = 0;
};

// Every file of one cabinet, read by libmspack from a temporary file.
std::vector<ExtractedFile> ReadCabinet(const std::vector<uint8_t>& cabinet) {
  TempDir dir;
  const fs::path cab = dir.path() / "t.cab", out = dir.path() / "out";
  // The temporary stream closes at the end of this statement, so the whole cabinet is on disk
  // before libmspack opens it by path.
  std::ofstream(cab, std::ios::binary).write(reinterpret_cast<const char*>(cabinet.data()), cabinet.size());
  mscab_decompressor* cabd = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* opened = cabd->open(cabd, cab.c_str());
  std::vector<ExtractedFile> files;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function; on failure the
  // empty result makes the callers' size checks fail.
  EXPECT_NE(opened, nullptr) << "libmspack cannot open the cabinet";
  if (opened) {
    // A length equal to the slice's size shows the slice boundaries taken from the size fields are
    // exact; flags 0 means no previous or next cabinet and no reserved area, and set 0 index 0 a
    // cabinet standing alone.
    EXPECT_EQ(opened->length, cabinet.size());
    EXPECT_EQ(opened->flags, 0);
    EXPECT_EQ(opened->set_id, 0);
    EXPECT_EQ(opened->set_index, 0);
    for (mscabd_folder* folder = opened->folders; folder; folder = folder->next) {
      // Only the low four bits name the compression method; the upper bits carry a level for other
      // methods.
      EXPECT_EQ(folder->comp_type & 0x0F, MSCAB_COMP_MSZIP);
    }
    // Checks only that the first folder has no successor.
    EXPECT_EQ(opened->folders ? opened->folders->next : nullptr, nullptr) << "one folder per cabinet";
    for (mscabd_file* f = opened->files; f; f = f->next) {
      // Every file goes to the same out path and is read back before the next extraction
      // overwrites it.
      EXPECT_EQ(cabd->extract(cabd, f, out.c_str()), MSPACK_ERR_OK) << f->filename;
      std::ifstream in(out, std::ios::binary);
      ExtractedFile file;
      file.name = f->filename;
      file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // DOS date: years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4; 2024-03-05
      // gives 44<<9 | 3<<5 | 5 = 0x5865.
      file.dosDate = static_cast<uint16_t>((f->date_y - 1980) << 9 | f->date_m << 5 | f->date_d);
      // DOS time keeps seconds in two-second steps: 10:20:30 gives 10<<11 | 20<<5 | 15 = 0x528f.
      file.dosTime = static_cast<uint16_t>(f->time_h << 11 | f->time_m << 5 | f->time_s / 2);
      // Raw attribute bits as libmspack reports them; callers mask what they compare.
      file.attributes = f->attribs;
      files.push_back(file);
    }
    cabd->close(cabd, opened);
  }
  // Reached whether or not the cabinet opened, so the decompressor is released on both paths.
  mspack_destroy_cab_decompressor(cabd);
  return files;
}

// No bounds check: callers must keep at + size within bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
  return {bytes.begin() + at, bytes.begin() + at + size};
}

// Engine, payload for keys 0 and 2, an empty key 1, the uninstaller record
// 3 without a cabinet, a few configuration files.
PackageInput SampleInput(size_t engineSize) {
  PackageInput input;
  // Engine bytes from seed 7; the size is the parameter, so tests can place the package's parts
  // after a small or a large engine.
  input.engine = Pattern(engineSize, 7);
  // EngineSize=1 and key 2's size " 999 " are values the packer must overwrite; key 3 is the
  // uninstaller record, which gets no cabinet, and Uninstall=1 makes the uninstaller count toward
  // FilesSize.
  input.script =
      "[Setup]\r\nAppName=Sample\r\nUninstall=1\r\nEngineSize=1\r\n\r\n[Files]\r\n"
      "0=<InstallDir>\\bin\\tool.exe?0?OVERWRITE?YES\r\n1=\r\n"
      "2=<InstallDir>\\doc\\read me.txt? 999 ?SKIP?NO\r\n3=<InstallDir>\\Uninstall.exe?0?OVERWRITE?NO\r\n";
  // Pushed before key 0, yet the layout test finds key 0's cabinet first: cabinets follow [Files]
  // key order, not this list.
  input.payload.push_back({2, CabEntry{"read me.txt", Bytes("text\r\n"), 0x5865, 0x528f, 0x21}});
  input.payload.push_back({0, CabEntry{"tool.exe", Pattern(70000, 3), 0x5A21, 0x0001, 0x20}});
  input.configFiles.push_back(CabEntry{"Englishkw.lng", Bytes("[Info]\r\nid=1033\r\n")});
  // Its 1234 bytes appear in the expected FilesSize because the script sets Uninstall=1.
  input.configFiles.push_back(CabEntry{"KWUninstall.exe", Pattern(1234, 9)});
  input.configFiles.push_back(CabEntry{"kwwizard.bmp", Bytes("BM...")});
  return input;
}

// The package is engine, payload cabinets back to back in [Files] key order,
// the configuration cabinet, then the trailer as the last 13 bytes; the script
// inside says where everything is.
TEST(PackageWriter, LayoutAndScriptFields) {
  const PackageInput input = SampleInput(450000);
  std::string error;
  const std::optional<BuiltPackage> built = BuildPackage(input, &error);
  ASSERT_TRUE(built) << error;
  const std::vector<uint8_t>& bytes = built->bytes;

  EXPECT_EQ(Slice(bytes, 0, input.engine.size()), input.engine);
  const std::string trailer(bytes.end() - 13, bytes.end());
  EXPECT_EQ(trailer, MakeTrailer(built->configSize));
  // The configuration cabinet ends exactly where the 13-byte trailer begins, so nothing but the
  // trailer follows it.
  EXPECT_EQ(built->configOffset + built->configSize + 13, static_cast<int64_t>(bytes.size()));

  // The engine's own trailer search agrees.
  test::MemoryReadFile own(std::string(bytes.begin(), bytes.end()));
  // The engine's own search, run over the built bytes through MemoryReadFile.
  const std::optional<PackageTrailer> found = FindPackageTrailer(own);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->position, static_cast<int64_t>(bytes.size()) - 13);
  EXPECT_EQ(found->configSize, built->configSize);

  // The script stored in the configuration cabinet is the one reported.
  const std::vector<ExtractedFile> config =
      ReadCabinet(Slice(bytes, built->configOffset, built->configSize));
  // kwsetup.ini comes first, followed by the configuration files in the order the input lists
  // them.
  ASSERT_EQ(config.size(), 4u);
  EXPECT_EQ(config[0].name, "kwsetup.ini");
  // Byte-for-byte equal, so the ScriptText checks below look at the script the engine will read.
  EXPECT_EQ(config[0].data, built->script);
  EXPECT_EQ(config[1].name, "Englishkw.lng");
  EXPECT_EQ(config[2].name, "KWUninstall.exe");
  EXPECT_EQ(config[3].name, "kwwizard.bmp");

  const ScriptText script(built->script);
  // EngineSize, given as 1 in the input, now holds the engine's length.
  EXPECT_EQ(script.Value("Setup", "EngineSize"), "450000");
  // Keys 0 to 3, the empty key 1 included.
  EXPECT_EQ(script.Value("Setup", "FilesCount"), "4");
  // 70000 for tool.exe, 6 for "text\r\n", 1234 for the uninstaller; the engine and the other
  // configuration files are not counted.
  EXPECT_EQ(script.Value("Setup", "FilesSize"), std::to_string(70000 + 6 + 1234)) << "payload plus uninstaller";
  EXPECT_EQ(script.Value("Files", "1"), "");
  // Key 3 keeps size 0 and no cabinet is written for it.
  EXPECT_EQ(script.Value("Files", "3"), "<InstallDir>\\Uninstall.exe?0?OVERWRITE?NO");

  // Walk the payload as the engine does: from EngineSize by the size fields.
  size_t offset = input.engine.size();
  const struct {
    const char* key;
    const char* name;
    size_t length;
  } expected[] = {{"0", "tool.exe", 70000}, {"2", "read me.txt", 6}};
  for (const auto& e : expected) {
    // A record splits into four '?'-separated fields: target, size, mode, flag; field 1 is the
    // size the walk advances by.
    const std::vector<std::string> fields = SplitFields(*script.Value("Files", e.key));
    ASSERT_EQ(fields.size(), 4u);
    const size_t size = std::stoul(fields[1]);
    // MSCF is the cabinet signature; the cabinet header stores the cabinet's total size at byte 8,
    // which must equal the record's size field, so key 2's " 999 " has been replaced by its
    // cabinet's real length.
    ASSERT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + 4), "MSCF") << e.key;
    EXPECT_EQ(Le32(bytes, offset + 8), size) << "header size equals the size field of key " << e.key;
    const std::vector<ExtractedFile> files = ReadCabinet(Slice(bytes, offset, size));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, e.name);
    EXPECT_EQ(files[0].data.size(), e.length);
    // The next cabinet starts right after this one, with no padding between payload cabinets.
    offset += size;
  }
  // Then the integrity block, which ends where the configuration cabinet
  // begins and holds the checksums of every cabinet.
  EXPECT_EQ(offset, static_cast<size_t>(built->integrityOffset)) << "no gap before the integrity block";
  const std::optional<IntegrityBlock> block =
      DecodeIntegrityBlock(std::string(bytes.begin() + built->integrityOffset, bytes.begin() + built->configOffset));
  ASSERT_TRUE(block);
  // One sum per payload cabinet, keys 0 and 2; the empty key 1 and the uninstaller key 3 have
  // none.
  ASSERT_EQ(block->payload.size(), 2u);
  offset = input.engine.size();
  // Sums come in layout order, each covering sum.size bytes right after the previous cabinet.
  for (const CabinetSum& sum : block->payload) {
    EXPECT_EQ(sum.checksum, ChecksumOf(bytes.data() + offset, sum.size));
    offset += sum.size;
  }
  EXPECT_EQ(block->config.size, static_cast<uint64_t>(built->configSize));
  EXPECT_EQ(block->config.checksum, ChecksumOf(bytes.data() + built->configOffset, built->configSize));
  EXPECT_EQ(script.Value("Setup", "Checksums"), "1");
}

// Stored names, dates, times and attributes survive the round trip.
TEST(PackageWriter, PayloadKeepsTimeAndAttributes) {
  const PackageInput input = SampleInput(450000);
  const std::optional<BuiltPackage> built = BuildPackage(input);
  ASSERT_TRUE(built);
  const ScriptText script(built->script);
  const size_t first = std::stoul(SplitFields(*script.Value("Files", "0"))[1]);
  const size_t second = std::stoul(SplitFields(*script.Value("Files", "2"))[1]);
  // Key 2's cabinet starts after the 450000-byte engine and key 0's cabinet, and its length is key
  // 2's size field.
  const std::vector<ExtractedFile> files = ReadCabinet(Slice(built->bytes, 450000 + first, second));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].data, "text\r\n");
  EXPECT_EQ(files[0].dosDate, 0x5865);  // 2024-03-05
  EXPECT_EQ(files[0].dosTime, 0x528f);  // 10:20:30
  // Mask 0x27 keeps read-only, hidden, system and archive; 0x21 is read-only plus archive, as
  // SampleInput stores it.
  EXPECT_EQ(files[0].attributes & 0x27, 0x21);
}

// A small engine still gets a trailer the engine can find: the gap goes
// before the configuration cabinet, the payload stays right after the engine.
TEST(PackageWriter, SmallEngineKeepsTrailerAboveSearchFloor) {
  const PackageInput input = SampleInput(1000);
  const std::optional<BuiltPackage> built = BuildPackage(input);
  ASSERT_TRUE(built);
  // 400000 + 13: the trailer sits at 400000 although engine and cabinets end well before, so the
  // packer pads up to that position.
  EXPECT_EQ(built->bytes.size(), 400013u);
  test::MemoryReadFile own(std::string(built->bytes.begin(), built->bytes.end()));
  const std::optional<PackageTrailer> found = FindPackageTrailer(own);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->position, 400000);
  // The payload starts at offset 1000, straight after the engine; the padding is not put there.
  EXPECT_EQ(std::string(built->bytes.begin() + 1000, built->bytes.begin() + 1004), "MSCF");
  // The configuration cabinet after the padding still reads back whole.
  EXPECT_EQ(ReadCabinet(Slice(built->bytes, built->configOffset, built->configSize)).size(), 4u);
}

TEST(PackageWriter, SameInputSameBytes) {
  const std::optional<BuiltPackage> a = BuildPackage(SampleInput(450000));
  const std::optional<BuiltPackage> b = BuildPackage(SampleInput(450000));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->bytes, b->bytes);
  PackageInput changed = SampleInput(450000);
  // payload[0] is key 2's entry; flipping bit 0 moves its time by one two-second step, 0x528f to
  // 0x528e.
  changed.payload[0].entry.dosTime ^= 1;
  const std::optional<BuiltPackage> c = BuildPackage(changed);
  ASSERT_TRUE(c);
  EXPECT_NE(a->bytes, c->bytes) << "the stored time is part of the package";
}

// FilesSize counts what the installation will place: the payload, and the
// uninstaller and updater only when the script has them copied.
TEST(PackageWriter, FilesSizeCountsWhatTheRunPlaces) {
  // Each case's flags replace Uninstall=1 in the sample script; 70006 is tool.exe's 70000 plus 6
  // for "text\r\n", 1234 the uninstaller, 55 the updater. As the cases show, $1 counts as on,
  // while yes and an empty value count as off.
  const struct {
    const char* flags;
    int64_t expected;
  } cases[] = {
      {"Uninstall=0\r\nUpdater=0", 70006},
      {"Uninstall=1\r\nUpdater=0", 70006 + 1234},
      {"Uninstall=0\r\nUpdater=1", 70006 + 55},
      {"Uninstall=1\r\nUpdater=$1", 70006 + 1234 + 55},
      {"Uninstall=yes\r\nUpdater=", 70006},  // not numbers: the defaults, off
  };
  for (const auto& c : cases) {
    PackageInput input = SampleInput(450000);
    // Only "Uninstall=1" is replaced, so the CRLF after it ends the last inserted line.
    const size_t at = input.script.find("Uninstall=1\r\n");
    input.script.replace(at, std::strlen("Uninstall=1"), c.flags);
    // The 55-byte updater is present in every case, so only the script's flags decide whether it
    // counts.
    input.configFiles.push_back(CabEntry{"KWUpdater.exe", Pattern(55, 1)});
    const std::optional<BuiltPackage> built = BuildPackage(input);
    ASSERT_TRUE(built) << c.flags;
    EXPECT_EQ(ScriptText(built->script).Value("Setup", "FilesSize"), std::to_string(c.expected)) << c.flags;
  }
}

// Each case adds one more payload to the valid sample: key 7 has no record, key 1's record is
// empty, and key 0 already has tool.exe.
TEST(PackageWriter, RejectsPayloadWithoutRecord) {
  struct Case {
    const char* what;
    int key;
    const char* expectedInError;
  } cases[] = {{"key without a record", 7, "[Files] 7"}, {"empty record", 1, "[Files] 1"},
               {"same key twice", 0, "more than one"}};
  for (const Case& c : cases) {
    PackageInput input = SampleInput(450000);
    input.payload.push_back({c.key, CabEntry{"x.txt", Bytes("x")}});
    std::string error;
    EXPECT_FALSE(BuildPackage(input, &error)) << c.what;
    EXPECT_NE(error.find(c.expectedInError), std::string::npos) << c.what << ": " << error;
  }
}

// The packer edits values in place and leaves the rest of the text alone.
TEST(ScriptText, EditsKeepTheRestOfTheText) {
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    std::string after;
  } cases[] = {
      {"replace, keep CRLF and key spelling", "[setup]\r\nengineSIZE = 5\r\nX=1\r\n", "Setup", "EngineSize",
       "[setup]\r\nengineSIZE=42\r\nX=1\r\n"},
      {"append to a section that ends in blank lines", "[Setup]\nA=1\n\n[Files]\n0=\n", "Setup", "B",
       "[Setup]\nA=1\nB=42\n\n[Files]\n0=\n"},
      {"new section at the end, last line without break", "[Files]\n0=x", "Setup", "B",
       "[Files]\n0=x\n[Setup]\nB=42\n"},
      {"comment is not a key", "[Setup]\r\n;B=1\r\n", "Setup", "B", "[Setup]\r\n;B=1\r\nB=42\r\n"},
      {"first of two equal keys", "[S]\r\nB=1\r\nb=2\r\n", "S", "B", "[S]\r\nB=42\r\nb=2\r\n"},
  };
  // Section and key match in any case; an existing value is rewritten with the key's spelling and
  // line break kept and the blanks around = dropped, a new key goes after the section's last
  // non-blank line, a missing section is appended with the text's line break, a ';' line is never
  // a key, and only the first of equal keys changes.
  for (const Case& c : cases) {
    ScriptText text(c.before);
    text.SetValue(c.section, c.key, "42");
    EXPECT_EQ(text.Text(), c.after) << c.what;
  }
  // Value trims blanks around the value and removes surrounding quotes, keeping the blanks inside
  // them; section and key names match in any case.
  const ScriptText quoted("[Setup]\nAppName = \" Demo \" \nEmpty=\n[Files]\n1=a\n0=b\n1=c\n");
  EXPECT_EQ(quoted.Value("setup", "APPNAME"), " Demo ");
  // An empty value reads as "", a missing key as nullopt.
  EXPECT_EQ(quoted.Value("Setup", "Empty"), "");
  EXPECT_EQ(quoted.Value("Setup", "Missing"), std::nullopt);
  // Keys names each key once, in order of first appearance, though 1 occurs twice.
  EXPECT_EQ(quoted.Keys("Files"), (std::vector<std::string>{"1", "0"}));
}

TEST(ProductFolder, PayloadSourceRule) {
  // <InstallDir> maps to files/ itself in any case; another placeholder stays as a folder of that
  // name below files. Refused here: absolute targets, .., empty parts, a bare placeholder, each
  // target with '/', a drive colon, and device names with or without extension or trailing blank;
  // names that only begin like a device name are accepted.
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {"<InstallDir>\\a.txt", fs::path("files/a.txt")},
      {"<installdir>\\docs\\sub\\b.txt", fs::path("files/docs/sub/b.txt")},
      {"<SystemDir>\\x.dll", fs::path("files/<SystemDir>/x.dll")},
      {"C:\\abs\\x.dll", std::nullopt},
      {"<InstallDir>\\..\\escape.txt", std::nullopt},
      {"<InstallDir>\\a\\\\b.txt", std::nullopt},
      {"<InstallDir>", std::nullopt},
      // Nothing from outside the product folder, and no device names.
      {"<InstallDir>\\data/../../x", std::nullopt},
      {"<InstallDir>\\/etc/hostname", std::nullopt},
      {"<InstallDir>\\sub/x.txt", std::nullopt},
      {"<InstallDir>\\C:x.txt", std::nullopt},
      {"<InstallDir>\\CON", std::nullopt},
      {"<InstallDir>\\docs\\nul.txt", std::nullopt},
      {"<InstallDir>\\lpt9\\x.txt", std::nullopt},
      {"<InstallDir>\\com1 .log", std::nullopt},
      {"<InstallDir>\\console.txt", fs::path("files/console.txt")},
      {"<InstallDir>\\com10.txt", fs::path("files/com10.txt")},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(PayloadSource(target), expected) << target;
}

TEST(ProductFolder, DosTimeIsUtcInTwoSecondSteps) {
  // An odd second rounds down to the even one below, and times before 1980 clamp to 1980-01-01
  // 00:00; 0x0021 is day 1, month 1 (1<<5), year 0.
  const struct {
    std::time_t mtime;
    uint16_t date, time;
  } cases[] = {
      {1709634031, 0x5865, 0x528f},  // 2024-03-05 10:20:31 UTC -> :30
      {0, 0x0021, 0x0000},           // before 1980: 1980-01-01 00:00
      {315532800, 0x0021, 0x0000},   // 1980-01-01 00:00:00 exactly
  };
  for (const auto& c : cases) {
    uint16_t date = 0, time = 0;
    // The date and time come back through the two references.
    ToDosDateTime(c.mtime, date, time);
    EXPECT_EQ(date, c.date) << c.mtime;
    EXPECT_EQ(time, c.time) << c.mtime;
  }
}

// A small product folder on disk.
void MakeProduct(const fs::path& dir) {
  // Record 1's size 123 must become 0, as it is the uninstaller's record; record 2 leaves its size
  // empty. The file directly in files/ and the one in other/ have no record and are not packed.
  WriteText(dir / "kwsetup.ini",
            "[Setup]\nAppName=P\nUninstall=1\n[Files]\n0=<InstallDir>\\docs\\a.txt?0?OVERWRITE?YES\n"
            "1=<InstallDir>\\Uninstall.exe?123?OVERWRITE?NO\n2=<CommonFiles>\\P\\c.dat??ASK?YES\n");
  WriteText(dir / "files/docs/a.txt", "alpha\n");
  WriteText(dir / "files/<CommonFiles>/P/c.dat", "gamma\n");
  WriteText(dir / "Englishkw.lng", "[Info]\nid=1033\n");
  WriteText(dir / "KWUninstall.exe", "MZ placeholder");
  WriteText(dir / "files/ignored-subfolder-file-is-payload-only", "");
  fs::create_directories(dir / "other");
  WriteText(dir / "other/not-packed.txt", "x");
  // One fixed modification time for every entry, so the expected DOS date and time are known:
  // 2024-03-05 10:20:31 UTC, stored as :30.
  const std::time_t t = 1709634031;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    timespec times[2] = {{t, 0}, {t, 0}};
    // Access and modification times are both set; the return value is not checked.
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
  }
}

TEST(ProductFolder, ReadsTheDocumentedLayout) {
  TempDir tmp;
  const fs::path product = tmp.path() / "product";
  MakeProduct(product);
  // Mode 0444 drops write permission, which must come out as the read-only attribute, 0x21 instead
  // of 0x20.
  chmod((product / "files/docs/a.txt").c_str(), 0444);
  WriteText(tmp.path() / "engine.exe", "MZ engine");
  std::string error;
  const std::optional<PackageInput> input = ReadProductFolder(product, tmp.path() / "engine.exe", &error);
  ASSERT_TRUE(input) << error;
  // Keys 0 and 2 only: key 1 is the uninstaller's record, and the stray file in files/ has no
  // record.
  ASSERT_EQ(input->payload.size(), 2u);
  EXPECT_EQ(input->payload[0].filesKey, 0);
  EXPECT_EQ(input->payload[0].entry.storedName, "a.txt");
  EXPECT_EQ(input->payload[0].entry.attributes, 0x21) << "not writable: read-only";
  EXPECT_EQ(input->payload[0].entry.dosDate, 0x5865);
  EXPECT_EQ(input->payload[0].entry.dosTime, 0x528f);
  EXPECT_EQ(input->payload[1].filesKey, 2);
  EXPECT_EQ(input->payload[1].entry.storedName, "c.dat");
  EXPECT_EQ(input->payload[1].entry.attributes, 0x20);
  std::vector<std::string> configNames;
  for (const CabEntry& e : input->configFiles) configNames.push_back(e.storedName);
  // Files inside files/ and other/ are not among them; the order matches the byte order of the
  // names.
  EXPECT_EQ(configNames, (std::vector<std::string>{"Englishkw.lng", "KWUninstall.exe", "kwsetup.ini"}));
  EXPECT_NE(input->script.find("1=<InstallDir>\\Uninstall.exe?0?OVERWRITE?NO"), std::string::npos)
      << "the uninstaller record gets size 0:\n" << input->script;

  // MakeProduct brings neither picture and no InstallationPath although its records use
  // <InstallDir>; the three problems come in this order.
  const std::vector<std::string> problems = IncompleteProductProblems(*input);
  ASSERT_EQ(problems.size(), 3u) << "both pictures and the installation folder missing";
  EXPECT_NE(problems[0].find("kwwizard.bmp"), std::string::npos);
  EXPECT_NE(problems[1].find("kwheader.bmp"), std::string::npos);
  EXPECT_NE(problems[2].find("InstallationPath"), std::string::npos);
  // Uninstall=1 and KWUninstall.exe is in the folder, so nothing is left to warn about.
  EXPECT_TRUE(ProductFolderWarnings(*input).empty()) << "the uninstaller is there";

  // Identical folder, identical setup file, whatever the time zone.
  const std::optional<BuiltPackage> first = BuildPackage(*input);
  // The second read runs under a zone with a half-hour offset, restored right after; equal bytes
  // show that file times are taken in UTC.
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  const std::optional<PackageInput> again = ReadProductFolder(product, tmp.path() / "engine.exe", &error);
  unsetenv("TZ");
  tzset();
  ASSERT_TRUE(first && again);
  const std::optional<BuiltPackage> second = BuildPackage(*again);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->bytes, second->bytes);
}

// The uninstaller this repository builds goes into every package that asks
// for one, unless the product folder brings its own.
TEST(ProductFolder, DefaultUninstallerWhenTheProductHasNone) {
  TempDir tmp;
  const fs::path ours = tmp.path() / "KWUninstall.exe";
  WriteText(ours, "MZ ours");
  // When added, KWUninstall.exe lands between the other two names.
  const std::vector<std::string> with = {"Englishkw.lng", "KWUninstall.exe", "kwsetup.ini"};
  const std::vector<std::string> without = {"Englishkw.lng", "kwsetup.ini"};
  const struct {
    const char* name;
    const char* uninstallKey;
    bool ownUninstaller;
    fs::path uninstaller;
    std::vector<std::string> names;
    std::string packed;
  } cases[] = {
      {"added in name order", "Uninstall=1", false, ours, with, "MZ ours"},
      {"the product's own wins", "Uninstall=1", true, ours, with, "MZ own"},
      {"no uninstaller asked for", "Uninstall=0", false, ours, without, ""},
      {"none built", "Uninstall=1", false, tmp.path() / "missing.exe", without, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageInput input;
    // Minimal input: the script holds only the Uninstall key, the configuration list only
    // name-ordered entries.
    input.script = std::string("[Setup]\r\n") + c.uninstallKey + "\r\n";
    input.configFiles.push_back(CabEntry{"Englishkw.lng", Bytes("lng")});
    if (c.ownUninstaller) input.configFiles.push_back(CabEntry{"KWUninstall.exe", Bytes("MZ own")});
    input.configFiles.push_back(CabEntry{"kwsetup.ini", Bytes("ini")});
    std::string error;
    // Returns true in every case, also when the built uninstaller is missing; then nothing is
    // added.
    ASSERT_TRUE(AddDefaultUninstaller(input, c.uninstaller, &error)) << error;
    std::vector<std::string> names;
    std::string packed;
    for (const CabEntry& e : input.configFiles) {
      names.push_back(e.storedName);
      if (e.storedName == "KWUninstall.exe") packed.assign(e.data.begin(), e.data.end());
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(packed, c.packed);
  }
}

// Each broken input is refused with one line that names the problem.
TEST(ProductFolder, ErrorsNameTheProblem) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> breakIt;
    const char* expectedInError;
  } cases[] = {
      {"missing payload file", [](const fs::path& d) { fs::remove(d / "files/docs/a.txt"); }, "a.txt"},
      {"record with three fields",
       [](const fs::path& d) { WriteText(d / "kwsetup.ini", "[Files]\n0=<InstallDir>\\docs\\a.txt?0?SKIP?\n"); },
       "[Files] 0: needs four fields"},
      {"the uninstaller's target in the size field",
       [](const fs::path& d) {
         WriteText(d / "kwsetup.ini",
                   "[Files]\n0=<InstallDir>\\docs\\a.txt?<InstallDir>\\Uninstall.exe?SKIP?YES\n");
       },
       "kwsetup.ini:2: [Files] 0: size field \"<InstallDir>\\Uninstall.exe\" is not a number"},
      {"size field of words",
       [](const fs::path& d) {
         WriteText(d / "kwsetup.ini", "[Files]\n\n0=<InstallDir>\\docs\\a.txt?big?SKIP?YES\n");
       },
       "kwsetup.ini:3: [Files] 0: size field \"big\""},
      {"key that is not a number",
       [](const fs::path& d) { WriteText(d / "kwsetup.ini", "[Files]\nfirst=<InstallDir>\\docs\\a.txt?0?SKIP?YES\n"); },
       "\"first\""},
      {"key with a leading zero, never read by the engine",
       [](const fs::path& d) { WriteText(d / "kwsetup.ini", "[Files]\n01=<InstallDir>\\docs\\a.txt?0?SKIP?YES\n"); },
       "\"01\""},
      {"target without placeholder folder",
       [](const fs::path& d) { WriteText(d / "kwsetup.ini", "[Files]\n0=C:\\docs\\a.txt?0?SKIP?YES\n"); },
       "C:\\docs\\a.txt"},
      {"target climbing out with /",
       [](const fs::path& d) {
         WriteText(d / "kwsetup.ini", "[Files]\n0=<InstallDir>\\docs/../../../etc/passwd?0?SKIP?YES\n");
       },
       "<InstallDir>\\docs/../../../etc/passwd\" is not a file below"},
      {"placeholder in the file name",
       [](const fs::path& d) { WriteText(d / "kwsetup.ini", "[Files]\n0=<InstallDir>\\<AppName>.exe?0?SKIP?YES\n"); },
       "<AppName>.exe"},
      {"missing script", [](const fs::path& d) { fs::remove(d / "kwsetup.ini"); }, "kwsetup.ini"},
      {"script is a folder",
       [](const fs::path& d) {
         // A folder in place of the script must be refused like a missing script.
         fs::remove(d / "kwsetup.ini");
         fs::create_directory(d / "kwsetup.ini");
       },
       "kwsetup.ini"},
      {"missing engine", [](const fs::path& d) { fs::remove(d.parent_path() / "engine.exe"); }, "engine.exe"},
      {"missing product folder", [](const fs::path& d) { fs::remove_all(d); }, "product"},
  };
  // Each case breaks a fresh copy of MakeProduct's folder, so only one thing is wrong at a time.
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path product = tmp.path() / "product";
    MakeProduct(product);
    WriteText(tmp.path() / "engine.exe", "MZ engine");
    c.breakIt(product);
    std::string error;
    EXPECT_FALSE(ReadProductFolder(product, tmp.path() / "engine.exe", &error)) << c.what;
    EXPECT_NE(error.find(c.expectedInError), std::string::npos) << c.what << ": " << error;
    // The error must fit on one line, with no newline anywhere.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
  }
}

// The engine passes over a record of size 0 whose text names
// "<InstallDir>\Uninstall.exe" anywhere: the packer writes size 0 and no
// cabinet for the record of that target, gives every other record its
// cabinet, and refuses one that names it elsewhere (its file would be lost).
TEST(ProductFolder, UninstallerRecordByTheEngineRule) {
  // Targets match in any case and an empty size counts like 0; the last two cases name
  // Uninstall.exe in the flag field or as the start of a longer name and must be refused.
  const struct {
    const char* record;
    std::optional<bool> uninstaller;  // nullopt: refused
  } cases[] = {
      {"<InstallDir>\\Uninstall.exe?123?OVERWRITE?NO", true},
      {"<installdir>\\UNINSTALL.EXE??ASK?YES", true},
      {"<InstallDir>\\docs\\a.txt?0?OVERWRITE?YES", false},
      {"<InstallDir>\\docs\\a.txt? 7 ?OVERWRITE?YES", false},
      {"<InstallDir>\\docs\\a.txt?0?OVERWRITE?<InstallDir>\\Uninstall.exe", std::nullopt},
      {"<InstallDir>\\Uninstall.exe.config?0?OVERWRITE?YES", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    TempDir tmp;
    const fs::path product = tmp.path() / "product";
    MakeProduct(product);
    // Both files exist, so a refusal here comes from the record rule, not from a missing file.
    WriteText(product / "files/Uninstall.exe", "MZ payload");
    WriteText(product / "files/Uninstall.exe.config", "<config/>");
    WriteText(product / "kwsetup.ini", std::string("[Files]\n0=") + c.record + "\n");
    WriteText(tmp.path() / "engine.exe", "MZ engine");
    std::string error;
    const std::optional<PackageInput> input = ReadProductFolder(product, tmp.path() / "engine.exe", &error);
    if (!c.uninstaller) {
      EXPECT_FALSE(input);
      EXPECT_NE(error.find(":2: [Files] 0: the setup would take this record for the uninstaller's"), std::string::npos)
          << error;
      continue;
    }
    ASSERT_TRUE(input) << error;
    // The uninstaller's record brings no payload; each other record here brings its file.
    EXPECT_EQ(input->payload.empty(), *c.uninstaller);
    const std::optional<BuiltPackage> built = BuildPackage(*input, &error);
    ASSERT_TRUE(built) << error;
    const std::string packed = *ScriptText(built->script).Value("Files", "0");
    // Reapplies the engine's rule to the packed text: size 0 and the upper-cased text containing
    // kUninstallerRecordTarget.
    const bool skipped =
        SplitFields(packed)[1] == "0" && ToUpper(packed).find(kUninstallerRecordTarget) != std::string::npos;
    EXPECT_EQ(skipped, *c.uninstaller) << packed;
  }
}

// A folder whose setup could not work is found out before packing.
TEST(ProductFolder, IncompleteProductProblems) {
  // InstallationPath, Uninstall, ShowAddRemove and GUID are all set, so with complete
  // configuration files no problem is reported.
  const std::string setup = "[Setup]\nInstallationPath=<ProgramFiles>\\P\nUninstall=1\nShowAddRemove=1\nGUID={X}\n";
  const std::string files = "[Files]\n0=<InstallDir>\\docs\\a.txt?0?OVERWRITE?YES\n";
  auto withConfig = [](std::vector<const char*> names) {
    std::vector<CabEntry> config;
    for (const char* name : names) config.push_back(CabEntry{name, Bytes("x")});
    return config;
  };
  // Germankw.lng counts as a language file and KWWIZARD.BMP as the wizard picture, so names match
  // regardless of case.
  const std::vector<CabEntry> complete = withConfig({"Germankw.lng", "kwheader.bmp", "KWWIZARD.BMP"});
  const struct {
    const char* what;
    std::string script;
    std::vector<CabEntry> config;
    std::vector<std::string> problems;  // a word of each, in order
  } cases[] = {
      {"complete", setup + files, complete, {}},
      {"no language file", setup + files, withConfig({"kwheader.bmp", "kwwizard.bmp", "kw.lng.bak"}), {"*kw.lng"}},
      {"no pictures", setup + files, withConfig({"Englishkw.lng"}), {"kwwizard.bmp", "kwheader.bmp"}},
      {"empty installation folder",
       "[Setup]\nInstallationPath=\nUninstall=1\nShowAddRemove=1\nGUID={X}\n" + files, complete,
       {"InstallationPath"}},
      {"no installation folder needed without <InstallDir> records",
       "[Setup]\n[Files]\n0=<SystemDir>\\x.dll?0?OVERWRITE?NO\n", complete, {}},
      {"no GUID for the Add/Remove entry",
       "[Setup]\nInstallationPath=C:\\P\nUninstall=1\nShowAddRemove=1\n" + files, complete, {"GUID"}},
      {"no GUID needed without the entry",
       "[Setup]\nInstallationPath=C:\\P\nUninstall=1\nShowAddRemove=0\n" + files, complete, {}},
  };
  // kw.lng.bak does not satisfy *kw.lng; an empty InstallationPath counts as missing;
  // InstallationPath is needed only with <InstallDir> records, GUID only with ShowAddRemove=1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageInput input;
    input.script = c.script;
    input.configFiles = c.config;
    const std::vector<std::string> problems = IncompleteProductProblems(input);
    ASSERT_EQ(problems.size(), c.problems.size());
    // Each problem must contain the expected word at the same position in the list.
    for (size_t i = 0; i < problems.size(); ++i) EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos);
  }
}

}  // namespace
}  // namespace kw::pack
