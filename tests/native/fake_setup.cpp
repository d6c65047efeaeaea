/*
 * Builds the byte fixtures that engine tests pack into a setup: a one-pixel bitmap, a small PE
 * image with an optional version resource, and a default script, language file and set of config
 * files. FakeSetup holds the fake files, dialogs and system, and the test fills in engine, script,
 * payload and config files. BuildSetupFile packs them and writes the result to system.modulePath.
 * Start builds once if needed and then runs the real startup against the fakes. With strictDialogs
 * set, the destructor fails the test for any dialog nobody scripted and for any scripted answer
 * nobody took.
 */
#include "fake_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/text_util.h"
#include "engine/package.h"
#include "mksetup/cabinet_writer.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace kw::test {

namespace {

// Writes v little-endian: 0x1234 puts 0x34 at b[at] and 0x12 at b[at + 1]. The caller must leave
// room for both bytes.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}


}  // namespace

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A 14-byte file header plus a 40-byte info header gives 54; one 24-bit pixel padded to a 4-byte
// row adds 4, so 58 in all.
std::vector<uint8_t> TinyBitmap() {
  std::vector<uint8_t> b(58, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, 58);   // file size
  Put32(b, 10, 54);  // pixel data offset
  Put32(b, 14, 40);  // BITMAPINFOHEADER
  Put32(b, 18, 1);   // width
  Put32(b, 22, 1);   // height
  Put16(b, 26, 1);   // planes
  Put16(b, 28, 24);  // bits per pixel
  Put32(b, 34, 4);   // image size: one row padded to 4 bytes
  b[54] = 0x20, b[55] = 0x40, b[56] = 0x80;
  return b;
}

// Lays out one PE32 image: headers in the first 0x200 bytes, then a single .rsrc section with
// 0x200 raw bytes at file offset 0x200, mapped at RVA 0x1000. With withVersion false the resource
// directory stays zeroed, and the version reader returns nullopt.
std::vector<uint8_t> MakeVersionedPe(std::array<uint16_t, 4> version, bool withVersion) {
  // The PE header sits at 0x40; the optional header follows its 24 bytes of signature and file
  // header, at 0x58; the 224-byte optional header puts the section table at 0x138.
  constexpr size_t kPe = 0x40, kOptional = kPe + 24, kSections = kOptional + 224, kRaw = 0x200;
  constexpr uint32_t kRva = 0x1000;
  std::vector<uint8_t> b(kRaw + 0x200, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The DOS header's field at 0x3C tells readers where the PE header starts.
  Put32(b, 0x3C, kPe);
  Put32(b, kPe, 0x00004550);        // "PE\0\0"
  Put16(b, kPe + 4, 0x14C);         // i386
  Put16(b, kPe + 6, 1);             // one section
  Put16(b, kPe + 20, 224);          // optional header size
  Put16(b, kPe + 22, 0x2102);       // executable, 32-bit, DLL
  Put16(b, kOptional, 0x10B);       // PE32
  Put32(b, kOptional + 28, 0x10000000);  // image base
  Put32(b, kOptional + 32, 0x1000);      // section alignment
  Put32(b, kOptional + 36, 0x200);       // file alignment
  Put16(b, kOptional + 40, 4);           // OS version
  Put16(b, kOptional + 48, 4);           // subsystem version
  Put32(b, kOptional + 56, 0x2000);      // size of image
  Put32(b, kOptional + 60, kRaw);        // size of headers
  Put16(b, kOptional + 68, 2);           // GUI
  Put32(b, kOptional + 92, 16);          // data directories
  std::memcpy(&b[kSections], ".rsrc", 5);
  Put32(b, kSections + 8, 0x200);
  Put32(b, kSections + 12, kRva);
  Put32(b, kSections + 16, 0x200);
  Put32(b, kSections + 20, kRaw);
  Put32(b, kSections + 36, 0x40000040);  // initialised data, readable
  if (!withVersion) return b;

  // Data directories start 96 bytes into the optional header, 8 bytes each, and entry 2 is the
  // resources; its size of 180 is the 88 bytes of directories and the 92-byte version block.
  Put32(b, kOptional + 96 + 2 * 8, kRva);  // resource directory
  Put32(b, kOptional + 96 + 2 * 8 + 4, 180);
  // Type 16 (RT_VERSION) -> name 1 -> language 1033 -> data entry.
  const size_t r = kRaw;
  // Each directory level is a 16-byte header whose ID-entry count sits at +14, followed by one
  // 8-byte entry at +16. A set high bit in the entry's offset marks a subdirectory, so the levels
  // sit at section offsets 0, 24 and 48, and the data entry at 72.
  Put16(b, r + 14, 1);
  Put32(b, r + 16, 16);
  Put32(b, r + 20, 0x80000000u | 24);
  Put16(b, r + 24 + 14, 1);
  Put32(b, r + 24 + 16, 1);
  Put32(b, r + 24 + 20, 0x80000000u | 48);
  Put16(b, r + 48 + 14, 1);
  Put32(b, r + 48 + 16, 1033);
  Put32(b, r + 48 + 20, 72);
  // RVA kRva + 88 maps to file offset kRaw + 88, because the section's RVA and raw start differ by
  // a constant.
  Put32(b, r + 72, kRva + 88);  // data RVA
  Put32(b, r + 76, 92);         // data size
  // VS_VERSIONINFO with its VS_FIXEDFILEINFO.
  const size_t v = r + 88;
  // The block is 92 bytes long and its value of 52 bytes is the fixed file info. The UTF-16 key
  // with its terminator covers 32 bytes from v + 6, and the value is aligned to v + 40.
  Put16(b, v, 92);
  Put16(b, v + 2, 52);
  const char key[] = "VS_VERSION_INFO";
  for (size_t i = 0; i < sizeof key; ++i) Put16(b, v + 6 + 2 * i, static_cast<uint8_t>(key[i]));
  const size_t f = v + 40;
  Put32(b, f, 0xFEEF04BD);
  Put32(b, f + 4, 0x00010000);
  // Each pair packs two parts, high part first: {2, 0, 65535, 7} gives 0x00020000 and 0xFFFF0007,
  // for both the file and the product version.
  Put32(b, f + 8, static_cast<uint32_t>(version[0]) << 16 | version[1]);
  Put32(b, f + 12, static_cast<uint32_t>(version[2]) << 16 | version[3]);
  Put32(b, f + 16, static_cast<uint32_t>(version[0]) << 16 | version[1]);
  Put32(b, f + 20, static_cast<uint32_t>(version[2]) << 16 | version[3]);
  Put32(b, f + 24, 0x3F);
  Put32(b, f + 32, 0x00040004);  // VOS_NT_WINDOWS32
  Put32(b, f + 36, 2);           // VFT_DLL
  return b;
}

std::string DefaultScript() {
  // A plain setup: no previous installation is looked for.
  return "[Setup]\r\n"
         "UpgradeMode=1\r\n"
         "AppName=Test App\r\n"
         "AppVersion=1.0\r\n"
         "InstallationPath=C:\\Program Files\\Test App\r\n"
         "ProgramGroup=Test App\r\n"
         "DefaultLanguage=English\r\n";
}

std::string DefaultLanguageFile() {
  return "[Info]\r\n"
         "id=1033\r\n"
         "lng=en\r\n"
         "[Title]\r\n"
         "0=Setup - <AppName> <AppVersion>\r\n"
         "[Language]\r\n"
         "0=Welcome to the <AppName> Setup Wizard\r\n"
         "1=Select the setup language:\r\n"
         "[Buttons]\r\n"
         "0=< &Back\r\n"
         "1=&Next >\r\n"
         "2=Cancel\r\n"
         "3=&Install\r\n"
         "7=&Browse...\r\n"
         "8=&Finish\r\n"
         "11=&I Agree\r\n"
         "[Welcome]\r\n"
         "0=Welcome to the <AppName> Setup Wizard\r\n"
         "1=This will install <AppName> <AppVersion> on your computer.\r\n";
}

std::vector<pack::CabEntry> DefaultConfigFiles() {
  auto entry = [](const std::string& name, std::vector<uint8_t> data) {
    pack::CabEntry e;
    e.storedName = name;
    e.data = std::move(data);
    return e;
  };
  return {entry("kwwizard.bmp", TinyBitmap()), entry("kwheader.bmp", TinyBitmap()),
          entry("Englishkw.lng", Bytes(DefaultLanguageFile())),
          entry("KWUninstall.exe", MakeVersionedPe({1, 0, 0, 0}))};
}

// Rebuilds the package with no integrity block. It keeps the bytes before integrityOffset and
// zero-pads them to at least kTrailerSearchFloor. It then appends a fresh cabinet holding the
// script, without its Checksums line, and configFiles, followed by a trailer that gives the
// cabinet's size. Returns an empty vector if the cabinet cannot be written.
std::vector<uint8_t> WithoutIntegrityBlock(const pack::BuiltPackage& built, std::vector<pack::CabEntry> configFiles) {
  std::string script = built.script;
  const std::string key = "Checksums=1\r\n";
  // Only the first exact match, CRLF included, is removed.
  if (const size_t at = script.find(key); at != std::string::npos) script.erase(at, key.size());
  pack::CabEntry entry;
  entry.storedName = "kwsetup.ini";
  entry.data.assign(script.begin(), script.end());
  configFiles.insert(configFiles.begin(), entry);
  const std::optional<std::vector<uint8_t>> cabinet = pack::WriteCabinet(configFiles);
  if (!cabinet) return {};
  std::vector<uint8_t> bytes(built.bytes.begin(), built.bytes.begin() + built.integrityOffset);
  // Padding only grows the buffer; a longer prefix is left as it is.
  bytes.resize(std::max<size_t>(bytes.size(), kTrailerSearchFloor), 0);
  bytes.insert(bytes.end(), cabinet->begin(), cabinet->end());
  const std::string trailer = pack::MakeTrailer(static_cast<int64_t>(cabinet->size()));
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

// Returns the offset of the last cabinet signature before the integrity block, or -1 when there is
// none.
int64_t LastPayloadCabinet(const pack::BuiltPackage& built) {
  const std::string payload(built.bytes.begin(), built.bytes.begin() + built.integrityOffset);
  return static_cast<int64_t>(payload.rfind("MSCF"));
}

FakeSetup::FakeSetup() = default;

// ADD_FAILURE does not stop the test, so the unexpected-dialog report and the untaken-answer
// report can both appear.
FakeSetup::~FakeSetup() {
  if (!strictDialogs) return;
  const bool browseUnanswered =
      std::any_of(dialogs.browses.begin(), dialogs.browses.end(), [](const auto& browse) { return !browse.answered; });
  const bool openFileUnanswered = std::any_of(dialogs.openFiles.begin(), dialogs.openFiles.end(),
                                              [](const auto& dialog) { return !dialog.answered; });
  if (!dialogs.UnansweredBoxes().empty() || !dialogs.UnansweredOverwrites().empty() || browseUnanswered ||
      openFileUnanswered) {
    ADD_FAILURE() << "dialogs nobody expected:\n" << dialogs.Describe();
  }
  if (dialogs.PendingAnswers() != 0) {
    ADD_FAILURE() << dialogs.PendingAnswers() << " queued answer(s) never taken; dialogs seen:\n"
                  << dialogs.Describe();
  }
}

// Entries accumulate in call order, and repeated names are not merged here.
void FakeSetup::AddPayload(int filesKey, const std::string& storedName, const std::string& bytes) {
  pack::PayloadFile file;
  file.filesKey = filesKey;
  file.entry.storedName = storedName;
  file.entry.data = Bytes(bytes);
  payload.push_back(std::move(file));
}

void FakeSetup::SetConfigFile(const std::string& name, const std::string& bytes) {
  // Replacing a file whose name differs only in case leaves a single entry, which moves to the
  // end.
  RemoveConfigFile(name);
  pack::CabEntry entry;
  entry.storedName = name;
  entry.data = Bytes(bytes);
  configFiles.push_back(std::move(entry));
}

void FakeSetup::RemoveConfigFile(const std::string& name) {
  std::erase_if(configFiles, [&](const pack::CabEntry& e) { return EqualsNoCase(e.storedName, name); });
}

// Packs a snapshot of engine, script, payload and configFiles, so later changes need another
// build. built_ is set only once both packing and writing succeed.
std::optional<pack::BuiltPackage> FakeSetup::BuildSetupFile() {
  pack::PackageInput input;
  input.engine = engine;
  input.script = script;
  input.payload = payload;
  input.configFiles = configFiles;
  std::string error;
  std::optional<pack::BuiltPackage> built = pack::BuildPackage(input, &error);
  if (!built) {
    ADD_FAILURE() << "the packer refused the test's setup: " << error;
    return std::nullopt;
  }
  if (!files.PutFile(system.modulePath, built->bytes)) {
    ADD_FAILURE() << "cannot write the setup file to " << system.modulePath;
    return std::nullopt;
  }
  built_ = true;
  return built;
}

std::optional<int> FakeSetup::Start() {
  // The package is built at most once; if the build fails, the startup never runs.
  if (!built_ && !BuildSetupFile()) return kExitCorruptSetup;
  return StartSetup(form);
}

void FakeSetup::ClickAtPump(int pump, Control& control) {
  // The control is captured by reference, so it must outlive the pump; a refused click fails the
  // test without stopping the pumps.
  dialogs.AtPump(pump, [&control, pump] {
    EXPECT_TRUE(control.Click()) << control.Name() << " cannot be clicked at pump " << pump;
  });
}

std::optional<std::string> FakeSetup::LogText() {
  std::string temp = system.tempPath;
  // Adds a separator unless the folder is empty or already ends with one.
  if (!temp.empty() && temp.back() != '\\') temp += '\\';
  return files.ReadText(temp + kSetupLogName);
}

std::filesystem::path FakeSetup::DiskPath(const std::string& windowsPath) {
  // An empty path is returned when the Windows path has no place on disk.
  return files.DiskPath(windowsPath).value_or(std::filesystem::path());
}

}  // namespace kw::test
