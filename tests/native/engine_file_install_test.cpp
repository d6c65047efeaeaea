// The file stage: overwrite rules, the answer for all, the newer-file rule,
// payload offsets, fatal and retryable failures, cancel during a copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "engine/file_install.h"
#include "engine/uninstall_data.h"
#include "engine_run_support.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kApp = kAppDir;

std::string Incompressible(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

pack::PayloadFile Payload(int key, const std::string& name, const std::string& bytes, uint16_t dosDate = 0x5A21,
                          uint16_t dosTime = 0) {
  pack::PayloadFile file;
  file.filesKey = key;
  file.entry.storedName = name;
  file.entry.data = Bytes(bytes);
  file.entry.dosDate = dosDate;
  file.entry.dosTime = dosTime;
  return file;
}

uint16_t DosDate(int year, int month, int day) { return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day); }
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

int32_t RecordSize(EngineRun& run, int key) {
  const std::string record = run.form.state.setupScript.ReadString("Files", std::to_string(key));
  const size_t first = record.find('?');
  return std::stoi(record.substr(first + 1, record.find('?', first + 1) - first - 1));
}

// ---------------------------------------------------------------------------
// The decision for a destination that is there, as a table: the mode as the
// record writes it, the stage's answer for all, silent or not.

TEST(FileOverwrite, DecisionForAnExistingFile) {
  using A = AnswerForAll;
  using E = ExistingFile;
  struct Case {
    const char* mode;
    A forAll;
    bool silent;
    E decision;
  } cases[] = {
      {"OVERWRITE", A::None, false, E::Replace},
      {"overwrite", A::SkipAll, false, E::Keep},
      {"SKIP", A::None, false, E::Keep},
      {"Skip", A::OverwriteAll, false, E::Keep},
      {"ASK", A::None, false, E::Ask},
      {"ASK", A::None, true, E::Replace},
      {"ASK", A::SkipAll, true, E::Keep},
      {"ask", A::OverwriteAll, false, E::Replace},
      {"ASK", A::SkipAll, false, E::Keep},
      {"OVERWRITE ONLY IF NEWER", A::None, true, E::IfNewer},
      {"Overwrite only if newer", A::OverwriteAll, false, E::Replace},
      {"OVERWRITE ONLY IF NEWER", A::SkipAll, false, E::Keep},
      {"REPLACE", A::None, false, E::ExtractOver},
      {"", A::OverwriteAll, false, E::Replace},
      {" ASK", A::None, false, E::ExtractOver},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideExistingFile(ParseOverwriteMode(c.mode), c.forAll, c.silent), c.decision)
        << "'" << c.mode << "' for all " << static_cast<int>(c.forAll) << (c.silent ? " silent" : "");
  }

  struct Answer {
    OverwriteAnswer answer;
    std::optional<E> decision;
    A forAllAfter;
  } answers[] = {
      {OverwriteAnswer::Yes, E::Replace, A::None},
      {OverwriteAnswer::No, E::Keep, A::None},
      {OverwriteAnswer::YesToAll, E::Replace, A::OverwriteAll},
      {OverwriteAnswer::NoToAll, E::Keep, A::SkipAll},
      {OverwriteAnswer::Closed, std::nullopt, A::None},
  };
  for (const Answer& a : answers) {
    A forAll = A::None;
    EXPECT_EQ(DecideByAnswer(a.answer, forAll), a.decision) << fake::NameOf(a.answer);
    EXPECT_EQ(forAll, a.forAllAfter) << fake::NameOf(a.answer);
  }
}

// ---------------------------------------------------------------------------
// One record against an existing destination: every mode under every answer
// for all. The destination holds version 9, the payload version 1, so that
// "only if newer" keeps the old file unless it skips the comparison.

struct OverwriteCase {
  const char* mode;
  AnswerForAll answerBefore;
  bool silent;
  std::optional<OverwriteAnswer> reply;  // the question is expected exactly when set
  bool installed;
  AnswerForAll answerAfter;
};

TEST(FileOverwrite, EveryModeUnderEveryAnswerForAll) {
  using A = AnswerForAll;
  using O = OverwriteAnswer;
  const OverwriteCase cases[] = {
      {"SKIP", A::None, false, {}, false, A::None},
      {"Skip", A::OverwriteAll, false, {}, false, A::OverwriteAll},
      {"OVERWRITE", A::SkipAll, false, {}, false, A::SkipAll},
      {"OVERWRITE ONLY IF NEWER", A::SkipAll, false, {}, false, A::SkipAll},
      {"ASK", A::SkipAll, false, {}, false, A::SkipAll},
      {"ASK", A::None, false, O::Yes, true, A::None},
      {"ask", A::None, false, O::No, false, A::None},
      {"ASK", A::None, false, O::YesToAll, true, A::OverwriteAll},
      {"ASK", A::None, false, O::NoToAll, false, A::SkipAll},
      {"ASK", A::None, true, {}, true, A::None},
      {"ASK", A::OverwriteAll, false, {}, true, A::OverwriteAll},
      {"OVERWRITE", A::None, false, {}, true, A::None},
      {"overwrite", A::OverwriteAll, false, {}, true, A::OverwriteAll},
      {"OVERWRITE ONLY IF NEWER", A::None, false, {}, false, A::None},
      {"OVERWRITE ONLY IF NEWER", A::OverwriteAll, false, {}, true, A::OverwriteAll},
      {"REPLACE", A::None, false, {}, true, A::None},
      {"REPLACE", A::OverwriteAll, false, {}, true, A::OverwriteAll},
  };
  const std::string target = kApp + "\\tool.dll";
  const std::string oldBytes = Bin(MakeVersionedPe({9, 0, 0, 0}));
  const std::string newBytes = Bin(MakeVersionedPe({1, 0, 0, 0}));
  for (const OverwriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " answer-for-all " + std::to_string(static_cast<int>(c.answerBefore)) +
                 (c.silent ? " silent" : ""));
    EngineRun run;
    run.Script("Uninstall=1\r\n", "[Files]\r\n0=" + target + "?0?" + c.mode + "?YES\r\n[Others]\r\n0=" + target +
                                      "*?ActiveX\r\n1=C:\\Other\\x.dll*?ActiveX\r\n");
    run.payload.push_back(Payload(0, "tool.dll", newBytes));
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = c.silent;
    run.files.PutFile(target, oldBytes);
    if (c.reply) run.dialogs.AnswerOverwrite(*c.reply);
    OpenUninstallData(run.form);
    const int32_t offsetBefore = run.form.state.payloadOffset;

    FileStage stage;
    stage.setupFile = run.files.OpenRead(run.system.modulePath);
    stage.filesCount = 1;
    stage.answerForAll = c.answerBefore;
    InstallFileRecord(run.form, stage, 0);

    EXPECT_EQ(run.Text(target), c.installed ? newBytes : oldBytes);
    EXPECT_EQ(run.dialogs.overwrites.size(), c.reply ? 1u : 0u);
    EXPECT_EQ(stage.answerForAll, c.answerAfter);
    EXPECT_EQ(run.form.state.payloadOffset, offsetBefore + RecordSize(run, 0));
    EXPECT_EQ(run.form.state.counters.files, c.installed ? 1 : 0);
    // A file left alone takes its install items with it; other items stay.
    const IniDocument& script = run.form.state.setupScript;
    EXPECT_EQ(script.ReadString("Others", "0").empty(), !c.installed);
    EXPECT_EQ(script.ReadString("Others", "1"), "C:\\Other\\x.dll*?ActiveX");
    EXPECT_FALSE(run.form.state.errorsOccurred);
  }
}

TEST(FileOverwrite, QuestionNamesTheFileAndNewDestinationsNeedNoRule) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?ASK?NO\r\n1=" + kApp + "\\b.txt?0?SKIP?NO\r\n");
  run.AddPayload(0, "a.txt", "new a");
  run.AddPayload(1, "b.txt", "new b");
  ASSERT_TRUE(run.StartWizard());
  run.files.PutFile(kApp + "\\a.txt", "old a");
  run.dialogs.AnswerOverwrite(OverwriteAnswer::Yes);
  EXPECT_EQ(run.Install(), std::nullopt);
  ASSERT_EQ(run.dialogs.overwrites.size(), 1u);
  EXPECT_EQ(run.dialogs.overwrites[0].text,
            "File \"" + kApp + "\\a.txt\" already exists.\r\n\r\nWould you like to overwrite it?");
  EXPECT_EQ(run.Text(kApp + "\\a.txt"), "new a");
  EXPECT_EQ(run.Text(kApp + "\\b.txt"), "new b");  // SKIP only matters for an existing file
}

// ---------------------------------------------------------------------------
// The answer for all lasts for the stage and overrides later records' modes.

TEST(FileOverwrite, NoToAllSkipsEveryLaterExistingFile) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\0.txt?0?ASK?YES\r\n1=" + kApp + "\\1.txt?0?OVERWRITE?YES\r\n2=" + kApp +
                     "\\2.dll?0?OVERWRITE ONLY IF NEWER?YES\r\n3=" + kApp + "\\3.txt?0?ASK?YES\r\n4=" + kApp +
                     "\\4.txt?0?SKIP?YES\r\n");
  run.AddPayload(0, "0.txt", "new 0");
  run.AddPayload(1, "1.txt", "new 1");
  run.payload.push_back(Payload(2, "2.dll", Bin(MakeVersionedPe({9, 0, 0, 0}))));
  run.AddPayload(3, "3.txt", "new 3");
  run.AddPayload(4, "4.txt", "new 4");
  ASSERT_TRUE(run.StartWizard());
  const std::string oldDll = Bin(MakeVersionedPe({1, 0, 0, 0}));
  for (const char* name : {"0.txt", "1.txt", "3.txt"}) run.files.PutFile(kApp + "\\" + name, "old");
  run.files.PutFile(kApp + "\\2.dll", oldDll);
  run.dialogs.AnswerOverwrite(OverwriteAnswer::NoToAll);

  EXPECT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.dialogs.overwrites.size(), 1u);
  EXPECT_EQ(run.Text(kApp + "\\0.txt"), "old");
  EXPECT_EQ(run.Text(kApp + "\\1.txt"), "old");
  EXPECT_EQ(run.Text(kApp + "\\2.dll"), oldDll);
  EXPECT_EQ(run.Text(kApp + "\\3.txt"), "old");
  // Found at the right offset after four skipped cabinets.
  EXPECT_EQ(run.Text(kApp + "\\4.txt"), "new 4");
}

TEST(FileOverwrite, YesToAllOverwritesLaterFilesButNotSkipOnes) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\0.txt?0?ASK?YES\r\n1=" + kApp + "\\1.txt?0?ASK?YES\r\n2=" + kApp +
                     "\\2.dll?0?OVERWRITE ONLY IF NEWER?YES\r\n3=" + kApp + "\\3.txt?0?SKIP?YES\r\n4=" + kApp +
                     "\\4.txt?0?OVERWRITE?YES\r\n");
  const std::string newDll = Bin(MakeVersionedPe({1, 0, 0, 0}));
  run.AddPayload(0, "0.txt", "new 0");
  run.AddPayload(1, "1.txt", "new 1");
  run.payload.push_back(Payload(2, "2.dll", newDll));
  run.AddPayload(3, "3.txt", "new 3");
  run.AddPayload(4, "4.txt", "new 4");
  ASSERT_TRUE(run.StartWizard());
  for (const char* name : {"0.txt", "1.txt", "3.txt", "4.txt"}) run.files.PutFile(kApp + "\\" + name, "old");
  run.files.PutFile(kApp + "\\2.dll", Bin(MakeVersionedPe({9, 0, 0, 0})));
  run.dialogs.AnswerOverwrite(OverwriteAnswer::YesToAll);

  EXPECT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.dialogs.overwrites.size(), 1u);
  EXPECT_EQ(run.Text(kApp + "\\0.txt"), "new 0");
  EXPECT_EQ(run.Text(kApp + "\\1.txt"), "new 1");
  EXPECT_EQ(run.Text(kApp + "\\2.dll"), newDll);  // older, but not compared
  EXPECT_EQ(run.Text(kApp + "\\3.txt"), "old");
  EXPECT_EQ(run.Text(kApp + "\\4.txt"), "new 4");
}

// ---------------------------------------------------------------------------
// Offsets come only from the size fields: one wrong field shifts every later
// cabinet, which then fails to extract.

TEST(FilePayloadOffset, WrongSizeFieldShiftsEveryLaterCabinet) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?NO\r\n1=" + kApp +
                     "\\b.txt?0?OVERWRITE?NO\r\n2=" + kApp + "\\c.txt?0?OVERWRITE?NO\r\n");
  run.AddPayload(0, "a.txt", Incompressible(3000, 1));
  run.AddPayload(1, "b.txt", Incompressible(3000, 2));
  run.AddPayload(2, "c.txt", Incompressible(3000, 3));
  ASSERT_TRUE(run.StartWizard());
  const int32_t size0 = RecordSize(run, 0);
  run.SetScriptValue("Files", "0", kApp + "\\a.txt?" + std::to_string(size0 + 16) + "?OVERWRITE?NO");
  run.dialogs.responder = [](const MessageRequest&) { return MsgResult::Ignore; };

  EXPECT_EQ(run.Install(), std::nullopt);
  EXPECT_FALSE(run.files.FileExists(kApp + "\\b.txt"));
  EXPECT_FALSE(run.files.FileExists(kApp + "\\c.txt"));
  const std::vector<std::string> log = run.LogLines();
  EXPECT_THAT(log, ::testing::Contains("Error file: " + kApp + "\\b.txt"));
  EXPECT_THAT(log, ::testing::Contains("Error file: " + kApp + "\\c.txt"));
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

// Offsets add up in 64 bits: a huge EngineSize plus a skipped record's size
// does not wrap, and a cabinet that would end past the end of the setup
// file (400013 bytes here) is a damaged setup.
TEST(FilePayloadOffset, OffsetPastTheSetupFileIsADamagedSetup) {
  for (const int64_t engineSize : {int64_t{2147483647}, int64_t{399990}}) {
    SCOPED_TRACE(engineSize);
    EngineRun run;
    run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?SKIP?NO\r\n1=" + kApp + "\\b.txt?0?OVERWRITE?NO\r\n");
    run.AddPayload(0, "a.txt", "a");
    run.AddPayload(1, "b.txt", "b");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.payloadOffset = engineSize;  // as read from EngineSize
    run.files.PutFile(kApp + "\\a.txt", "old");
    run.dialogs.Answer(MsgResult::Ok);

    EXPECT_EQ(run.Install(), kExitCorruptSetup);
    ASSERT_EQ(run.dialogs.boxes.size(), 1u);
    EXPECT_EQ(run.dialogs.boxes[0].request.text, "The setup file is corrupted.");
    EXPECT_FALSE(run.files.FileExists(kApp + "\\b.txt"));
    EXPECT_EQ(run.Text(kApp + "\\a.txt"), "old");
  }
}

// The stage ends with the last [Files] key there is: a FilesCount of 2^31-1
// costs a handful of profile reads, not hours of silent looping. The
// progress bar keeps counting FilesCount steps.
TEST(FileRecords, StageEndsAfterTheLastKeyWhateverFilesCount) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?NO\r\n2=" + kApp + "\\c.txt?0?OVERWRITE?NO\r\n" +
                     "x=not a record\r\n07=not read either\r\n");
  run.AddPayload(0, "a.txt", "a");
  run.AddPayload(2, "c.txt", "c");
  ASSERT_TRUE(run.StartWizard());
  run.SetScriptValue("Setup", "FilesCount", "2147483647");
  run.fake.profile().reads = 0;
  run.fake.profile().readLimit = 200;

  EXPECT_EQ(run.Install(), std::nullopt);
  EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
  EXPECT_EQ(run.Text(kApp + "\\c.txt"), "c");
  EXPECT_FALSE(run.form.state.errorsOccurred);
}

// ---------------------------------------------------------------------------
// "Only if newer": four-part versions compared as numbers; when they do not
// decide, the modification time at DOS resolution; equal times keep the old.

struct NewerCase {
  const char* name;
  std::optional<std::array<uint16_t, 4>> newVersion, oldVersion;
  int newSecond, oldSecond;  // seconds after 10:00 on the same day
  bool installed;
};

TEST(FileNewer, VersionsAsNumbersThenTimes) {
  using V = std::array<uint16_t, 4>;
  const NewerCase cases[] = {
      {"2.0.0.0 against 10.0.0.0", V{2, 0, 0, 0}, V{10, 0, 0, 0}, 60, 0, false},
      {"10.0.0.0 against 2.0.0.0, older time", V{10, 0, 0, 0}, V{2, 0, 0, 0}, 0, 60, true},
      {"last part decides", V{1, 2, 3, 10}, V{1, 2, 3, 4}, 0, 60, true},
      {"last part decides against", V{1, 2, 3, 4}, V{1, 2, 3, 10}, 60, 0, false},
      {"equal versions, newer time", V{1, 0, 0, 0}, V{1, 0, 0, 0}, 4, 0, true},
      {"equal versions, equal time", V{1, 0, 0, 0}, V{1, 0, 0, 0}, 30, 30, false},
      {"equal versions, same two-second slot", V{1, 0, 0, 0}, V{1, 0, 0, 0}, 30, 31, false},
      {"equal versions, older time", V{1, 0, 0, 0}, V{1, 0, 0, 0}, 0, 2, false},
      {"no version on the new file, newer time", std::nullopt, V{5, 0, 0, 0}, 10, 0, true},
      {"no version on the old file, older time", V{5, 0, 0, 0}, std::nullopt, 0, 10, false},
  };
  const std::string target = kApp + "\\lib.dll";
  for (const NewerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.Script("", "[Files]\r\n0=" + target + "?0?OVERWRITE ONLY IF NEWER?NO\r\n1=" + kApp +
                       "\\after.txt?0?OVERWRITE?NO\r\n[Others]\r\n0=" + target + "*?ActiveX\r\n");
    const std::string newBytes = c.newVersion ? Bin(MakeVersionedPe(*c.newVersion)) : Bin(MakeVersionedPe({}, false));
    const std::string oldBytes = c.oldVersion ? Bin(MakeVersionedPe(*c.oldVersion)) : "no version here";
    run.payload.push_back(
        Payload(0, "lib.dll", newBytes, DosDate(2024, 5, 6), DosTime(10, c.newSecond / 60, c.newSecond % 60)));
    run.AddPayload(1, "after.txt", "after");
    ASSERT_TRUE(run.StartWizard());
    run.files.PutFile(target, oldBytes);
    run.files.SetLastWriteTime(target, LocalDateTime{2024, 5, 6, 10, c.oldSecond / 60, c.oldSecond % 60, 0});

    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.Text(target), c.installed ? newBytes : oldBytes);
    EXPECT_EQ(run.form.state.setupScript.ReadString("Others", "0").empty(), !c.installed);
    // The comparison copy is gone when the old file stays.
    if (!c.installed) {
      EXPECT_FALSE(run.files.FileExists(run.WorkDir() + "\\compare\\lib.dll"));
    }
    EXPECT_EQ(run.Text(kApp + "\\after.txt"), "after");
  }
}

// A payload file that shares its name with one of the setup's own files in
// the work folder is compared in a folder of its own: the setup script and
// the uninstall data being built stay intact, and nothing is left behind.
TEST(FileNewer, ComparisonCopyCannotReplaceTheSetupsOwnFiles) {
  for (const char* name : {"kwsetup.ini", "kwuninstall.ini"}) {
    SCOPED_TRACE(name);
    EngineRun run;
    const std::string target = kApp + "\\" + name;
    run.Script("Uninstall=1\r\n", std::string("[Files]\r\n0=") + target + "?0?OVERWRITE ONLY IF NEWER?YES\r\n1=" +
                                      kApp + "\\after.txt?0?OVERWRITE?YES\r\n");
    run.payload.push_back(Payload(0, name, "[Setup]\r\nFilesCount=0\r\n", DosDate(2024, 5, 6), DosTime(10, 0, 0)));
    run.AddPayload(1, "after.txt", "after");
    ASSERT_TRUE(run.StartWizard());
    run.files.PutFile(target, "old");
    run.files.SetLastWriteTime(target, LocalDateTime{2025, 1, 1, 0, 0, 0, 0});

    EXPECT_EQ(run.Install(), std::nullopt);
    EXPECT_EQ(run.Text(target), "old");  // the old file is newer
    EXPECT_EQ(run.Text(kApp + "\\after.txt"), "after");
    const std::string uninstallIni = run.Text(kApp + "\\Uninstall.ini");
    EXPECT_NE(uninstallIni.find("after.txt"), std::string::npos) << uninstallIni;
    CleanUpAndSaveLog(run.form);
    EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  }
}

// ---------------------------------------------------------------------------
// Fatal errors of the file stage end the setup with code 4, leave what was
// installed and place no uninstall data.

TEST(FileFatal, FolderThatCannotBeCreated) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with window");
    EngineRun run;
    run.Script("Uninstall=1\r\n",
               "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n1=" + kApp + "\\sub\\b.txt?0?OVERWRITE?YES\r\n");
    run.AddPayload(0, "a.txt", "a");
    run.AddPayload(1, "b.txt", "b");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = silent;
    run.files.PutFile(kApp + "\\sub", "a file where the folder must go");
    if (!silent) run.dialogs.Answer(MsgResult::Ok);

    EXPECT_EQ(run.Install(), kExitFatalFileError);
    EXPECT_EQ(run.LogLines().back(), "Error dir: " + kApp + "\\sub");
    if (silent) {
      EXPECT_TRUE(run.dialogs.boxes.empty());
    } else {
      ASSERT_EQ(run.dialogs.boxes.size(), 1u);
      EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating directory:\r\n" + kApp + "\\sub");
      EXPECT_EQ(run.dialogs.boxes[0].request.caption, "Setup");
      EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
    }
    EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
    EXPECT_FALSE(run.files.FileExists(kApp + "\\Uninstall.ini"));
    EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  }
}

TEST(FileFatal, MalformedRecordIsADamagedSetup) {
  const std::pair<const char*, std::string> cases[] = {
      {"size not a number", kApp + "\\b.txt?x?OVERWRITE?YES"},
      {"empty last field is no field", kApp + "\\b.txt?5?OVERWRITE?"},
      {"three fields", kApp + "\\b.txt?5?OVERWRITE"},
      {"negative size", kApp + "\\b.txt?-5?OVERWRITE?YES"},
      // Not a full path: extracted into one folder, checked and recorded as another.
      {"target without folder", "b.txt?5?OVERWRITE?YES"},
      {"drive without backslash", "C:b.txt?5?OVERWRITE?YES"},
      {"rooted without drive", "\\b.txt?5?OVERWRITE?YES"},
      {"empty target", "?5?OVERWRITE?YES"},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    EngineRun run;
    run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n1=" + record + "\r\n");
    run.AddPayload(0, "a.txt", "a");
    // As another packer makes it: the integrity block would end a record
    // that claims a cabinet the file lacks at start-up already.
    const std::optional<pack::BuiltPackage> built = run.BuildSetupFile();
    ASSERT_TRUE(built);
    run.files.PutFile(run.system.modulePath, WithoutIntegrityBlock(*built, run.configFiles));
    ASSERT_TRUE(run.StartWizard());
    run.dialogs.Answer(MsgResult::Ok);
    EXPECT_EQ(run.Install(), kExitCorruptSetup);
    ASSERT_EQ(run.dialogs.boxes.size(), 1u);
    EXPECT_EQ(run.dialogs.boxes[0].request.text, "The setup file is corrupted.");
    EXPECT_EQ(run.dialogs.boxes[0].request.caption, "");
    EXPECT_EQ(run.dialogs.boxes[0].request.icon, MsgIcon::Error);
    EXPECT_EQ(run.Text(kApp + "\\a.txt"), "a");
    EXPECT_FALSE(run.files.FolderExists(run.WorkDir()));
  }
}

// The uninstaller's record has no cabinet only with size 0: with a size it
// is installed from its own cabinet like any other file.
TEST(FileExtraction, UninstallerRecordWithASizeComesFromItsCabinet) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=<InstallDir>\\Uninstall.exe?0?OVERWRITE?NO\r\n");
  run.AddPayload(0, "Uninstall.exe", "uninstaller from the payload");
  ASSERT_TRUE(run.StartWizard());
  ASSERT_GT(RecordSize(run, 0), 0);
  EXPECT_EQ(run.Install(), std::nullopt) << run.dialogs.Describe();
  EXPECT_EQ(run.Text(kApp + "\\Uninstall.exe"), "uninstaller from the payload");
}

// A size of 0 copies nothing; the empty cabinet cannot be extracted. Only
// the uninstaller's record may have no cabinet.
TEST(FileExtraction, ZeroSizeRecordFailsItsExtraction) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\empty.txt?0?OVERWRITE?NO\r\n");
  ASSERT_TRUE(run.StartWizard());
  run.dialogs.Answer(MsgResult::Ignore);
  EXPECT_EQ(run.Install(), std::nullopt);
  ASSERT_EQ(run.dialogs.boxes.size(), 1u);
  EXPECT_EQ(run.dialogs.boxes[0].request.buttons, MsgButtons::AbortRetryIgnore);
  EXPECT_THAT(run.LogLines(), ElementsAre("Error file: " + kApp + "\\empty.txt"));
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

// The payload is read in place from the setup file; a setup file that
// cannot be read is reported as the temporary cabinet always was.
TEST(FileFatal, SetupFileThatCannotBeRead) {
  EngineRun run;
  run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "a.txt", "a");
  ASSERT_TRUE(run.StartWizard());
  const std::string cabinet = run.WorkDir() + "\\kwfile.cab";
  run.files.FailOpenRead(run.system.ModulePath());
  run.dialogs.Answer(MsgResult::Ok);
  EXPECT_EQ(run.Install(), kExitFatalFileError);
  EXPECT_EQ(run.LogLines().back(), "Error file: " + cabinet);
  ASSERT_EQ(run.dialogs.boxes.size(), 1u);
  EXPECT_EQ(run.dialogs.boxes[0].request.text, "Error creating file:\r\n" + cabinet + "\r\n\r\nAccess is denied.");
}

// ---------------------------------------------------------------------------
// A failed extraction asks Abort, Retry or Ignore, in silent mode too.

struct ExtractCase {
  const char* name;
  bool silent;
  std::vector<MsgResult> answers;
  std::optional<int> exitCode;
  bool installed;
};

TEST(FileExtraction, AbortRetryIgnore) {
  const ExtractCase cases[] = {
      {"abort", false, {MsgResult::Abort}, kExitFatalFileError, false},
      {"abort when silent", true, {MsgResult::Abort}, kExitFatalFileError, false},
      {"retry until it works", false, {MsgResult::Retry, MsgResult::Retry}, std::nullopt, true},
      {"ignore", false, {MsgResult::Ignore}, std::nullopt, false},
      {"ignore when silent", true, {MsgResult::Ignore}, std::nullopt, false},
  };
  const std::string target = kApp + "\\busy.dll";
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    run.Script("Uninstall=1\r\n", "[Files]\r\n0=" + target + "?0?OVERWRITE?YES\r\n1=" + kApp +
                                      "\\next.txt?0?OVERWRITE?YES\r\n[Others]\r\n0=" + target + "*?ActiveX\r\n");
    run.AddPayload(0, "busy.dll", "new");
    run.AddPayload(1, "next.txt", "next");
    ASSERT_TRUE(run.StartWizard());
    run.form.state.silentSetup = c.silent;
    run.files.PutFile(target, "old");
    run.files.MarkInUse(target);
    size_t asked = 0;
    run.dialogs.responder = [&](const MessageRequest&) -> std::optional<MsgResult> {
      const MsgResult answer = c.answers.at(asked++);
      // The file is let go after the first retry.
      if (answer == MsgResult::Retry && asked == 2) run.files.ClearFaults();
      return answer;
    };

    EXPECT_EQ(run.Install(), c.exitCode);
    EXPECT_EQ(asked, c.answers.size());
    for (const fake::RecordedBox& box : run.dialogs.boxes) {
      EXPECT_EQ(box.request.text, "Error creating file:\r\n" + target);
      EXPECT_EQ(box.request.caption, "Setup");
      EXPECT_EQ(box.request.buttons, MsgButtons::AbortRetryIgnore);
      EXPECT_EQ(box.request.icon, MsgIcon::Error);
      EXPECT_EQ(box.request.defaultButton, 2);
    }
    const std::vector<std::string> log = run.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Error file: " + target), static_cast<long>(c.answers.size()));
    EXPECT_EQ(run.Text(target), c.installed ? "new" : "old");
    if (c.exitCode) continue;
    // The run went on: the next file is in place, the given-up one unrecorded.
    EXPECT_EQ(run.Text(kApp + "\\next.txt"), "next");
    EXPECT_EQ(run.form.state.errorsOccurred, !c.installed);
    const std::string data = run.Text(kApp + "\\Uninstall.ini");
    EXPECT_EQ(data.find(target) != std::string::npos, c.installed);
    EXPECT_EQ(run.form.state.setupScript.ReadString("Others", "0").empty(), !c.installed);
  }
}

// An extraction that breaks off leaves no half-written file behind: it would
// look installed and, unrecorded, never be removed.
TEST(FileExtraction, HalfWrittenFileIsRemoved) {
  EngineRun run;
  const std::string target = kApp + "\\big.bin";
  run.Script("Uninstall=1\r\n", "[Files]\r\n0=" + target + "?0?OVERWRITE?YES\r\n");
  run.AddPayload(0, "big.bin", Incompressible(9000, 4));
  ASSERT_TRUE(run.StartWizard());
  run.files.FailWriteAfter(target, 4096);
  run.dialogs.Answer(MsgResult::Ignore);
  EXPECT_EQ(run.Install(), std::nullopt);
  EXPECT_GT(run.files.faultsHit, 0);
  EXPECT_FALSE(run.files.FileExists(target));
  EXPECT_TRUE(run.form.state.errorsOccurred);
}

// ---------------------------------------------------------------------------
// In a folder the stage made, a destination is looked up only when an earlier
// record of the stage may have put a file of that name there: the same name
// in another case, a name a cabinet stored under another name, a name the
// system could read as another one. Those records still find the file there
// and follow their rule (SKIP keeps the first file).

TEST(FileLookups, MadeFolderIsLookedUpOnlyForNamesTheStageMayHaveWritten) {
  EngineRun run;
  const std::string folder = kApp + "\\new";
  struct Record {
    const char* destination;
    const char* stored;
    const char* mode;
    const char* expected;  // the file's text after the stage
    bool lookedUp;
  } records[] = {
      {"a.txt", "a.txt", "SKIP", "a from 0", true},  // the folder is missing: looked up, then made
      {"b.txt", "b.txt", "SKIP", "b", false},
      {"A.TXT", "A.TXT", "SKIP", "a from 0", true},  // the same name as record 0
      {"c.txt", "other.txt", "SKIP", nullptr, false},
      {"other.txt", "other.txt", "SKIP", "from 3", true},     // record 3's cabinet wrote it
      {"config.ini", "config.ini", "SKIP", "config", false},  // not the device CON
      {"d~1.txt", "d~1.txt", "SKIP", "d~1", true},            // might be a short name
      {"e.txt", "e.txt", "OVERWRITE", "e", true},             // the folder now holds a name that is not plain
  };
  std::string files = "[Files]\r\n";
  for (size_t i = 0; i < std::size(records); ++i) {
    files += std::to_string(i) + "=" + folder + "\\" + records[i].destination + "?0?" + records[i].mode + "?NO\r\n";
  }
  run.Script("", files);
  const char* texts[] = {"a from 0", "b", "A from 2", "from 3", "other from 4", "config", "d~1", "e"};
  for (size_t i = 0; i < std::size(records); ++i) run.AddPayload(static_cast<int>(i), records[i].stored, texts[i]);
  ASSERT_TRUE(run.StartWizard());

  FileStage stage;
  stage.setupFile = run.files.OpenRead(run.system.modulePath);
  stage.filesCount = static_cast<int>(std::size(records));
  for (size_t i = 0; i < std::size(records); ++i) {
    const int before = run.files.fileLookups;
    InstallFileRecord(run.form, stage, static_cast<int>(i));
    EXPECT_EQ(run.files.fileLookups > before, records[i].lookedUp) << records[i].destination;
  }
  for (const Record& r : records) {
    if (r.expected) {
      EXPECT_EQ(run.Text(folder + "\\" + r.destination), r.expected) << r.destination;
    }
  }
}

// Which names a made folder knows to be missing: only plain ones, so never a
// name the system reads as a device, whatever its extension.
TEST(FileLookups, DeviceNamesAreNeverKnownMissing) {
  const std::pair<const char*, bool> cases[] = {
      {"setup.log", true},   {"com0.txt", true}, {"LPT0", true},        {"com10.txt", true},
      {"console.txt", true}, {"COM1", false},    {"com9.txt", false},   {"lpt1 .log", false},
      {"Nul", false},        {"aux.txt", false}, {"con.tar.gz", false}, {"prn", false},
  };
  ReadyFolder ready;
  ready.Enter(kApp, true);
  for (const auto& [name, knownMissing] : cases) EXPECT_EQ(ready.KnowsMissing(kApp, name), knownMissing) << name;
}

// ---------------------------------------------------------------------------
// Cancel while a slice is copied: confirmed ends the setup at once with code
// 2; declined lets the run finish.

TEST(FileCancel, ConfirmedDuringSliceCopyEndsTheSetup) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "declined");
    EngineRun run;
    run.Script("Uninstall=1\r\n",
               "[Files]\r\n0=" + kApp + "\\big.bin?0?OVERWRITE?YES\r\n1=" + kApp + "\\b.txt?0?OVERWRITE?YES\r\n");
    run.AddPayload(0, "big.bin", Incompressible(7000, 9));
    run.AddPayload(1, "b.txt", "b");
    ASSERT_TRUE(run.StartWizard());
    run.dialogs.Answer(confirm ? MsgResult::Yes : MsgResult::No);
    // The run pumps once before the file stage, then after every block:
    // the user clicks Cancel during the second block.
    const int secondBlock = run.dialogs.pumps + 3;
    bool asked = false;
    run.dialogs.AtPump(secondBlock, [&] {
      asked = true;
      EXPECT_EQ(FormCloseQuery(run.form), confirm);
    });

    EXPECT_EQ(run.Install(), confirm ? std::optional<int>(kExitCancelled) : std::nullopt);
    EXPECT_TRUE(asked);
    ASSERT_EQ(run.dialogs.boxes.size(), 1u);
    const MessageRequest& question = run.dialogs.boxes[0].request;
    EXPECT_EQ(question.caption, "Exit Test App Setup");
    EXPECT_EQ(question.text, "Are you sure you want to abort the installation?");
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.defaultButton, 2);
    EXPECT_EQ(run.files.FileExists(kApp + "\\big.bin"), !confirm);
    EXPECT_EQ(run.files.FileExists(kApp + "\\b.txt"), !confirm);
    EXPECT_EQ(run.files.FileExists(kApp + "\\Uninstall.ini"), !confirm);
    EXPECT_EQ(run.files.FolderExists(run.WorkDir()), !confirm);
  }
}

// Closing the overwrite question without an answer is a close request of
// the window: confirmed it ends the setup, declined it passes the file over
// without disabling its install items.
TEST(FileCancel, OverwriteQuestionClosedWithoutAnswer) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "cancel confirmed" : "cancel declined");
    EngineRun run;
    run.Script("", "[Files]\r\n0=" + kApp + "\\a.txt?0?ASK?YES\r\n1=" + kApp +
                       "\\b.txt?0?OVERWRITE?YES\r\n[Others]\r\n0=" + kApp + "\\a.txt*?Font\r\n");
    run.AddPayload(0, "a.txt", "new a");
    run.AddPayload(1, "b.txt", "new b");
    ASSERT_TRUE(run.StartWizard());
    run.files.PutFile(kApp + "\\a.txt", "old a");
    run.dialogs.AnswerOverwrite(OverwriteAnswer::Closed);
    run.dialogs.Answer(confirm ? MsgResult::Yes : MsgResult::No);

    EXPECT_EQ(run.Install(), confirm ? std::optional<int>(kExitCancelled) : std::nullopt);
    EXPECT_EQ(run.Text(kApp + "\\a.txt"), "old a");
    EXPECT_EQ(run.files.FileExists(kApp + "\\b.txt"), !confirm);
    if (!confirm) {
      EXPECT_EQ(run.Text(kApp + "\\b.txt"), "new b");
      EXPECT_EQ(run.form.state.setupScript.ReadString("Others", "0"), kApp + "\\a.txt*?Font");
      EXPECT_FALSE(run.form.state.errorsOccurred);
    }
  }
}

// ---------------------------------------------------------------------------
// The progress bar while payload is copied: whole steps of 100 / count plus
// the share of the current slice, every rounding half to even.

TEST(FileProgress, FormulaRoundsHalvesToEven) {
  struct Case {
    int index, count;
    int64_t copied, size;
    int expected;
  };
  const Case cases[] = {
      {0, 137, 2048, 5000, 0}, {0, 137, 4096, 5000, 1}, {136, 137, 2048, 5000, 99}, {136, 137, 5000, 5000, 100},
      {1, 200, 5000, 5000, 0}, {3, 200, 5000, 5000, 2}, {5, 200, 5000, 5000, 2},    {1, 300, 5000, 5000, 0},
      {2, 300, 5000, 5000, 1}, {5, 300, 0, 5000, 2},    {0, 100, 1, 1, 0},          {0, 100, 3, 3, 1},
      {0, 40, 1, 3, 0},        {0, 40, 3, 3, 2},        {1, 40, 2048, 4095, 3},     {0, 1, 2048, 4095, 50},
      {0, 1, 4095, 4095, 100}, {0, 0, 10, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PayloadProgress(c.index, c.count, c.copied, c.size), c.expected)
        << c.index << " of " << c.count << ", " << c.copied << " of " << c.size;
  }
}

// Bar positions seen at every pump, by the file shown at the time.
std::map<std::string, std::set<int>> ProgressByFile(EngineRun& run) {
  auto seen = std::make_shared<std::map<std::string, std::set<int>>>();
  run.dialogs.OnEveryPump([&run, seen] {
    if (!run.form.LFile.Text().empty()) (*seen)[run.form.LFile.Text()].insert(run.form.ProgressBar1.Position());
  });
  EXPECT_EQ(run.Install(), std::nullopt);
  return *seen;
}

std::string RecordsOf(int count) {
  std::string files = "[Files]\r\n";
  for (int i = 0; i < count; ++i) {
    files += std::to_string(i) + "=C:\\P\\f" + std::to_string(i) + ".txt?0?OVERWRITE?NO\r\n";
  }
  return files;
}

TEST(FileProgress, With137RecordsEachMovesOneStep) {
  EngineRun run;
  run.Script("", RecordsOf(137));
  for (int i = 0; i < 137; ++i) {
    run.AddPayload(i, "f" + std::to_string(i) + ".txt", i == 0 || i == 136 ? Incompressible(6000, i) : "x");
  }
  ASSERT_TRUE(run.StartWizard());
  const auto seen = ProgressByFile(run);
  EXPECT_EQ(seen.at("C:\\P\\f0.txt"), (std::set<int>{0, 1}));
  EXPECT_EQ(seen.at("C:\\P\\f136.txt"), (std::set<int>{99, 100}));
  EXPECT_EQ(run.form.ProgressBar1.Position(), 100);
}

TEST(FileProgress, With300RecordsOnlyWholeSteps) {
  EngineRun run;
  run.Script("", RecordsOf(300));
  for (int i = 0; i < 300; ++i)
    run.AddPayload(i, "f" + std::to_string(i) + ".txt", i < 6 ? Incompressible(5000, i) : "x");
  ASSERT_TRUE(run.StartWizard());
  const auto seen = ProgressByFile(run);
  const int expected[] = {0, 0, 1, 1, 1, 2};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen.at("C:\\P\\f" + std::to_string(i) + ".txt"), std::set<int>{expected[i]}) << "record " << i;
  }
  EXPECT_EQ(seen.at("C:\\P\\f299.txt"), std::set<int>{100});
}

}  // namespace
}  // namespace kw::test
