#include <gtest/gtest.h>

#include <random>

#include "base/text_util.h"
#include "engine/installation_run.h"
#include "engine/integrity_block.h"
#include "engine/setup_file_check.h"
#include "fake_setup.h"
#include "memory_file.h"

namespace kw {
namespace {

using test::FakeSetup;
using test::WithoutIntegrityBlock;

// Changes the journal saw outside the temporary folder (where the work
// folder lives): a damaged setup file must leave the machine as it was.
std::vector<std::string> ChangesOutsideTemp(FakeSetup& setup) {
  namespace change = fake::change;
  std::string temp = ToUpper(setup.system.tempPath);
  if (!temp.empty() && temp.back() != '\\') temp += '\\';
  std::vector<std::string> changes;
  for (const fake::ChangeEvent& event : setup.fake.journal().Events()) {
    if (event.kind == change::kMessageBox || event.kind == change::kStage) continue;
    if (ToUpper(event.subject).rfind(temp, 0) == 0) continue;
    changes.push_back(event.kind + ": " + event.subject);
  }
  return changes;
}

std::string Incompressible(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Three payload files, with a folder, a registry value and an INI value
// after them: everything the run would change.
void ThreeFileSetup(FakeSetup& setup, size_t lastFileSize = 300) {
  setup.script +=
      "[Files]\r\n"
      "0=<InstallDir>\\a.txt?0?OVERWRITE?YES\r\n"
      "1=<InstallDir>\\sub\\b.txt?0?OVERWRITE?YES\r\n"
      "2=<InstallDir>\\c.bin?0?OVERWRITE?YES\r\n"
      "[Registry]\r\n"
      "0=HKCU\\Software\\Test App*?Path*?REG_SZ*?<InstallDir>*?YES*?YES\r\n"
      "[INI]\r\n"
      "0=<InstallDir>\\app.ini*?Main*?Path*?<InstallDir>*?NO*?YES\r\n";
  setup.AddPayload(0, "a.txt", "first file");
  setup.AddPayload(1, "b.txt", "second file");
  setup.AddPayload(2, "c.bin", Incompressible(lastFileSize, 7));
}

void Flip(std::vector<uint8_t>& bytes, int64_t at) { bytes[static_cast<size_t>(at)] ^= 0x10; }

// Rule: every byte the block covers is checked; damage to any of them ends
// the block's reading as damaged, or (its magic) as no block at all.
TEST(IntegrityBlock, EveryByteOfTheBlockIsCovered) {
  IntegrityBlock block;
  block.payload = {{100, 0x1122334455667788ull}, {7, 42}};
  block.config = {3000, 99};
  const std::string bytes = EncodeIntegrityBlock(block, 5);
  ASSERT_EQ(bytes.size(), 5 + 3 * 16 + 24u);
  const std::optional<IntegrityBlock> decoded = DecodeIntegrityBlock(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->payload, block.payload);
  EXPECT_EQ(decoded->config, block.config);

  const std::string file = std::string(1000, 'e') + bytes;
  test::MemoryReadFile sound(file);
  const FoundIntegrityBlock found = ReadIntegrityBlock(sound, static_cast<int64_t>(file.size()));
  ASSERT_EQ(found.state, FoundIntegrityBlock::State::Found);
  EXPECT_EQ(found.offset, 1000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = file;
    damaged[1000 + i] ^= 0x01;
    test::MemoryReadFile in(damaged);
    const bool inMagic = i >= bytes.size() - 24 && i < bytes.size() - 16;
    EXPECT_EQ(ReadIntegrityBlock(in, static_cast<int64_t>(damaged.size())).state,
              inMagic ? FoundIntegrityBlock::State::Absent : FoundIntegrityBlock::State::Damaged)
        << "byte " << i << " of the block";
  }
}

// Rule: a silent run of a setup file damaged anywhere after the engine ends
// as a damaged setup (code 1) before its first change, removes the work
// folder, and its log names what failed.
TEST(SetupFileCheck, DamageAnywhereChangesNothing) {
  struct Case {
    const char* what;
    std::function<int64_t(const pack::BuiltPackage&)> at;
    const char* logged;  // nullptr: found before the log is kept
  } cases[] = {
      {"first payload cabinet", [](const auto&) { return 2 + 40; }, "payload cabinet of [Files] 0"},
      {"last payload cabinet", [](const auto& b) { return b.integrityOffset - 9; },
       "payload cabinet of [Files] 2 (<InstallDir>\\c.bin)"},
      {"configuration cabinet", [](const auto& b) { return b.configOffset + 60; }, nullptr},
      {"block filler", [](const auto& b) { return b.integrityOffset + 10; }, nullptr},
      {"block entry", [](const auto& b) { return b.configOffset - 30; }, nullptr},
      {"block magic", [](const auto& b) { return b.configOffset - 20; }, "the integrity block is missing"},
  };
  for (const Case& c : cases) {
    FakeSetup setup;
    ThreeFileSetup(setup);
    setup.system.arguments = {"/S", "/L"};
    std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
    ASSERT_TRUE(built);
    Flip(built->bytes, c.at(*built));
    setup.files.PutFile(setup.system.modulePath, built->bytes);
    setup.fake.journal().Clear();

    EXPECT_EQ(setup.Start(), kExitCorruptSetup) << c.what;
    EXPECT_EQ(ChangesOutsideTemp(setup), std::vector<std::string>{}) << c.what;
    for (const DirEntry& left : setup.files.List("C:\\Users\\Test\\Temp\\*.*")) {
      EXPECT_FALSE(left.isFolder) << c.what << ": " << left.name;
    }
    if (c.logged) {
      EXPECT_NE(setup.LogText().value_or("").find(std::string("Error checksum: ") + c.logged), std::string::npos)
          << c.what;
    }
  }
}

// Rule: damage ends a silent run before the first program its start would
// run: a prerequisite's installer, a command, the old version's uninstaller.
// A payload of 16 MB and more is checked beside the rest of the start.
TEST(SetupFileCheck, DamageEndsASilentRunBeforeItsFirstProgram) {
  struct Case {
    const char* what;
    std::function<void(FakeSetup&)> arrange;
    size_t lastFileSize = 300;
  } cases[] = {
      {"prerequisite installer",
       [](FakeSetup& s) {
         s.script += "[Prerequisites]\r\n0=Runtime*?C:\\Setup\\rt.exe*?*?FILE DOESN'T EXIST*?C:\\Tools\\rt.dll\r\n";
         s.files.PutFile("C:\\Setup\\rt.exe", test::Bytes("MZ"));
         s.system.programs["C:\\Setup\\rt.exe"].onRun = [&s] { s.files.PutFile("C:\\Tools\\rt.dll", test::Bytes("x")); };
         s.dialogs.Answer(MsgResult::Yes);  // asked in a silent run too
       }},
      {"command before installation",
       [](FakeSetup& s) {
         s.script += "[Commands]\r\n0=C:\\T\\tool.exe*?/x*?HIDE*?BEFORE INSTALLATION*?YES*?ANY\r\n";
         s.files.PutFile("C:\\T\\tool.exe", test::Bytes("MZ"));
       }},
      {"command before installation, payload checked beside the start",
       [](FakeSetup& s) {
         s.script += "[Commands]\r\n0=C:\\T\\tool.exe*?/x*?HIDE*?BEFORE INSTALLATION*?YES*?ANY\r\n";
         s.files.PutFile("C:\\T\\tool.exe", test::Bytes("MZ"));
       },
       size_t{17} << 20},
      {"old version's uninstaller",
       [](FakeSetup& s) {
         s.script = ReplaceAll(s.script, "UpgradeMode=1\r\n", "DisableUpdate=0\r\nGUID={ABCD-1234}\r\n");
         s.registry.PutString(RegRoot::LocalMachine,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{ABCD-1234}",
                              "UninstallString", "C:\\Old\\Uninstall.exe");
         s.files.PutFile("C:\\Old\\Uninstall.exe", test::Bytes("MZ"));
         s.system.programs["C:\\Old\\Uninstall.exe"].onRun = [&s] {
           s.registry.DeleteKey(RegRoot::LocalMachine,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{ABCD-1234}", false);
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool damaged : {false, true}) {
      FakeSetup setup;
      ThreeFileSetup(setup, c.lastFileSize);
      c.arrange(setup);
      setup.system.arguments = {"/S", "/L"};
      std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
      ASSERT_TRUE(built);
      if (damaged) Flip(built->bytes, built->integrityOffset - 9);  // the last payload cabinet
      setup.files.PutFile(setup.system.modulePath, built->bytes);
      setup.fake.journal().Clear();

      const std::optional<int> code = setup.Start();
      // Beside a large payload's run: its check, and (when it is sound) the
      // shell's look-up of the Programs menu folder.
      EXPECT_EQ(setup.system.tasksRun, c.lastFileSize > (size_t{16} << 20) ? (damaged ? 1 : 2) : 0);
      if (!damaged) {
        // The sound file runs the program: the case reaches it.
        EXPECT_EQ(setup.system.started.size(), 1u);
        continue;
      }
      EXPECT_EQ(code, kExitCorruptSetup);
      EXPECT_TRUE(setup.system.started.empty()) << setup.system.started[0].commandLine;
      EXPECT_EQ(ChangesOutsideTemp(setup), std::vector<std::string>{});
    }
  }
}

// Rule: a block that does not fit the script (a record whose cabinet the
// packer did not write) ends the setup before the first change.
TEST(SetupFileCheck, BlockThatDoesNotFitTheScript) {
  FakeSetup setup;
  ThreeFileSetup(setup);
  const std::string last = "2=<InstallDir>\\c.bin?0?OVERWRITE?YES\r\n";
  setup.script.insert(setup.script.find(last) + last.size(), "3=<InstallDir>\\d.txt?5?OVERWRITE?YES\r\n");
  setup.system.arguments = {"/S", "/L"};
  EXPECT_EQ(setup.Start(), kExitCorruptSetup);
  EXPECT_EQ(ChangesOutsideTemp(setup), std::vector<std::string>{});
  EXPECT_NE(setup.LogText().value_or("").find("Error checksum: the integrity block does not fit the setup file"),
            std::string::npos);
}

// Rule: a sound file installs with or without the block (and with bytes
// appended after the trailer, as a code signature is); without it, damage
// is found only where the file stage meets it, as it always was.
TEST(SetupFileCheck, SoundFilesInstallWithAndWithoutTheBlock) {
  for (const bool block : {true, false}) {
    for (const bool appended : {false, true}) {
      FakeSetup setup;
      ThreeFileSetup(setup);
      setup.system.arguments = {"/S", "/L"};
      std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
      ASSERT_TRUE(built);
      std::vector<uint8_t> bytes = block ? built->bytes : WithoutIntegrityBlock(*built, setup.configFiles);
      if (appended) bytes.resize(bytes.size() + 4096, 0x30);
      setup.files.PutFile(setup.system.modulePath, bytes);
      EXPECT_EQ(setup.Start(), kExitSuccess) << "block " << block << ", appended " << appended;
      EXPECT_EQ(setup.FileText("C:\\Program Files\\Test App\\c.bin"), Incompressible(300, 7));
    }
  }
  FakeSetup old;
  ThreeFileSetup(old);
  old.system.arguments = {"/S"};
  std::optional<pack::BuiltPackage> built = old.BuildSetupFile();
  ASSERT_TRUE(built);
  std::vector<uint8_t> bytes = WithoutIntegrityBlock(*built, old.configFiles);
  Flip(bytes, test::LastPayloadCabinet(*built));  // the last payload cabinet's header, as before
  old.files.PutFile(old.system.modulePath, bytes);
  old.dialogs.Answer(MsgResult::Abort);
  EXPECT_EQ(old.Start(), kExitFatalFileError);
  EXPECT_TRUE(old.files.FileExists("C:\\Program Files\\Test App\\sub\\b.txt")) << "found only by the file stage";
}

// Rule: the wizard checks the payload in slices while it waits for the
// user; damage found so ends the setup at once, with the message.
TEST(SetupFileCheck, WizardChecksInTheBackground) {
  for (const bool damaged : {false, true}) {
    FakeSetup setup;
    ThreeFileSetup(setup, 3 << 20);
    std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
    ASSERT_TRUE(built);
    if (damaged) Flip(built->bytes, built->integrityOffset - 9);
    setup.files.PutFile(setup.system.modulePath, built->bytes);
    ASSERT_EQ(setup.Start(), std::nullopt) << "the wizard is shown at once";
    ASSERT_TRUE(setup.form.state.payloadCheck);
    if (damaged) setup.dialogs.Answer(MsgResult::Ok);
    int slices = 0;
    std::optional<int> code;
    try {
      while (setup.form.DoBackgroundWork()) ASSERT_LT(++slices, 100);
    } catch (const ProcessExit& exit) {
      code = exit.code;
    }
    if (damaged) {
      EXPECT_EQ(code, kExitCorruptSetup);
      EXPECT_EQ(setup.dialogs.boxes.back().request.text, "The setup file is corrupted.");
      EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
    } else {
      EXPECT_EQ(code, std::nullopt);
      EXPECT_GE(slices, 2) << "a 3 MB payload is checked in more than one slice";
      EXPECT_FALSE(setup.form.state.payloadCheck);
    }
  }
}

// Rule: Install pressed before the background check is done: the installing
// page shows the check's progress, and the run changes nothing before it
// is done.
TEST(SetupFileCheck, InstallBeforeTheCheckShowsItsProgress) {
  FakeSetup setup;
  ThreeFileSetup(setup, 3 << 20);
  ASSERT_EQ(setup.Start(), std::nullopt);
  std::string task;
  int position = -1;
  bool folderThere = true;
  setup.dialogs.AtPump(setup.dialogs.pumps + 1, [&] {
    task = setup.form.LTask.Text();
    position = setup.form.ProgressBar1.Position();
    folderThere = setup.files.FolderExists("C:\\Program Files\\Test App");
  });
  setup.form.Edit1.SetText("C:\\Program Files\\Test App");
  RunInstallation(setup.form);
  EXPECT_EQ(task, "Checking the setup file...");
  EXPECT_GT(position, 0);
  EXPECT_LT(position, 100);
  EXPECT_FALSE(folderThere);
  EXPECT_EQ(setup.FileText("C:\\Program Files\\Test App\\c.bin"), Incompressible(3 << 20, 7));
}

}  // namespace
}  // namespace kw
