#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "fake_setup.h"
#include "memory_file.h"
#include "engine/package.h"

namespace kw::test {
namespace {

constexpr const char* kCorruptPrefix = "The setup file is corrupt.\r\n\r\nError code: ";

// The configuration cabinet is copied block by block and cut to its size,
// whatever follows it in the file.
TEST(SliceCopy, ConfigurationCabinetIsCutToItsSize) {
  for (const size_t size : {size_t{4096}, size_t{2048}, size_t{100}, size_t{0}}) {
    fake::FakePlatform os;
    std::string cabinet(size, '\0');
    for (size_t i = 0; i < size; ++i) cabinet[i] = static_cast<char>('a' + i % 26);
    MemoryReadFile source("prefix" + cabinet + "ZYX0000004096" + std::string(3000, '#'));
    ASSERT_TRUE(source.Seek(6));
    ASSERT_TRUE(SliceCopyConfig(source, static_cast<int64_t>(size), os.files(), "C:\\copy.cab"));
    EXPECT_EQ(os.files().ReadText("C:\\copy.cab"), cabinet) << "size " << size;
  }
}

// A payload slice is exactly its size, read in blocks of 2048 (a final empty
// read when the size is a multiple of the block), also across several chunks.
TEST(SliceCopy, PayloadSliceCopiesExactlyItsSize) {
  for (const size_t size : {size_t{4096}, size_t{5000}, size_t{0}, kSliceChunk, 2 * kSliceChunk + 3000}) {
    fake::FakePlatform os;
    MemoryReadFile source(std::string(size, 'p') + "next cabinet");
    std::vector<int64_t> progress;
    ASSERT_TRUE(SliceCopyPayload(source, static_cast<int64_t>(size), os.files(), "C:\\kwfile.cab",
                                 [&](int64_t copied) { progress.push_back(copied); }));
    EXPECT_EQ(os.files().ReadText("C:\\kwfile.cab"), std::string(size, 'p'));
    EXPECT_EQ(progress.size(), size / 2048 + 1) << "size " << size;
    EXPECT_EQ(progress.back(), static_cast<int64_t>(size));
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
      EXPECT_EQ(progress[i], static_cast<int64_t>((i + 1) * 2048)) << "size " << size << ", block " << i;
    }

    // Read in place, the slice moves the progress through the same blocks
    // and takes nothing of the next cabinet.
    MemoryReadFile again(std::string(size, 'p') + "next cabinet");
    std::vector<int64_t> readProgress;
    ASSERT_TRUE(
        ReadPayloadSlice(again, static_cast<int64_t>(size), [&](int64_t copied) { readProgress.push_back(copied); }));
    EXPECT_EQ(readProgress, progress) << "size " << size;
    char next[4] = {};
    ASSERT_EQ(again.Read(next, sizeof next), std::optional<size_t>(4));
    EXPECT_EQ(std::string(next, 4), "next");
  }
}

// The read-ahead window answers every seek and read as the file itself would
// (inside the window, across its end, large reads, past the end of the file),
// and a cabinet read twice in a row costs the file one read.
TEST(ReadAheadFile, AnswersAsTheFileAndReadsEachChunkOnce) {
  std::string bytes(3 * kSliceChunk + 777, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  auto counted = std::make_unique<MemoryReadFile>(bytes);
  MemoryReadFile* underlying = counted.get();
  ReadAheadFile ahead(std::move(counted));
  MemoryReadFile plain(bytes);
  const int64_t end = static_cast<int64_t>(bytes.size());
  const std::pair<int64_t, size_t> reads[] = {
      {0, 36},          {36, 8},
      {44, 16},         {0, 36},                   // a cabinet header, then read again
      {100, 30000},     {kSliceChunk - 10, 20},    // across the window's end
      {5, kSliceChunk}, {7, 2 * kSliceChunk + 5},  // a chunk or more: straight from the file
      {end - 5, 100},   {end, 10},
      {end + 50, 10},   {3, 0},  // the end of the file, and nothing
  };
  for (const auto& [offset, count] : reads) {
    std::string got(count, '?'), want(count, '?');
    ASSERT_TRUE(ahead.Seek(offset));
    ASSERT_TRUE(plain.Seek(offset));
    EXPECT_EQ(ahead.Read(got.data(), count), plain.Read(want.data(), count)) << offset << "+" << count;
    EXPECT_EQ(got, want) << offset << "+" << count;
  }
  EXPECT_FALSE(ahead.Seek(-1));

  // A small cabinet: its progress pass, then the extraction's reads.
  auto file = std::make_unique<MemoryReadFile>(bytes);
  MemoryReadFile* cabinetFile = file.get();
  ReadAheadFile stage(std::move(file));
  ASSERT_TRUE(stage.Seek(1000));
  ASSERT_TRUE(ReadPayloadSlice(stage, 20000, nullptr));
  for (const auto& [offset, count] : {std::pair{1000, 36}, {1036, 8}, {1044, 16}, {1060, 19940}}) {
    std::string part(static_cast<size_t>(count), '?');
    ASSERT_TRUE(stage.Seek(offset));
    ASSERT_EQ(stage.Read(part.data(), part.size()), std::optional<size_t>(part.size()));
    EXPECT_EQ(part, bytes.substr(static_cast<size_t>(offset), part.size()));
  }
  EXPECT_EQ(cabinetFile->seeks, 1);
  EXPECT_GT(underlying->seeks, 1);
}

// A read the file fails stays a failure through the window.
TEST(ReadAheadFile, ReadFailureIsPassedOn) {
  struct FailingFile : MemoryReadFile {
    FailingFile() : MemoryReadFile(std::string(1000, 'x')) {}
    std::optional<size_t> Read(void*, size_t) override { return std::nullopt; }
  };
  ReadAheadFile ahead(std::make_unique<FailingFile>());
  char buffer[10];
  ASSERT_TRUE(ahead.Seek(0));
  EXPECT_EQ(ahead.Read(buffer, sizeof buffer), std::nullopt);
  std::string large(kSliceChunk, '?');
  EXPECT_EQ(ahead.Read(large.data(), large.size()), std::nullopt);
}

// Every damaged setup file ends with the fixed message, the right error
// code, exit code 1 and no work folder left behind.
TEST(Startup, DamagedSetupFilesReportTheirErrorCode) {
  struct Case {
    const char* what;
    std::function<void(FakeSetup&, pack::BuiltPackage&)> damage;
    std::function<std::string(const pack::BuiltPackage&)> code;
  } cases[] = {
      {"no trailer",
       [](FakeSetup& s, pack::BuiltPackage& b) {
         b.bytes.resize(b.bytes.size() - 13);
         s.files.PutFile(s.system.modulePath, b.bytes);
       },
       [](const pack::BuiltPackage&) { return std::string("1"); }},
      {"size field of 1",
       [](FakeSetup& s, pack::BuiltPackage& b) {
         const std::string one = "ZYX0000000001";
         std::copy(one.begin(), one.end(), b.bytes.end() - 13);
         s.files.PutFile(s.system.modulePath, b.bytes);
       },
       [](const pack::BuiltPackage&) { return std::string("1"); }},
      {"configuration cabinet not a cabinet",
       [](FakeSetup& s, pack::BuiltPackage& b) {
         b.bytes[b.configOffset] = 'X';
         s.files.PutFile(s.system.modulePath, b.bytes);
       },
       [](const pack::BuiltPackage& b) { return std::to_string(b.configSize); }},
      {"own file unreadable", [](FakeSetup& s, pack::BuiltPackage&) { s.files.FailOpenRead(s.system.modulePath); },
       [](const pack::BuiltPackage&) { return std::string("1"); }},
      {"wizard picture with a bitmap header but its pixels cut off",
       [](FakeSetup& s, pack::BuiltPackage& b) {
         std::vector<uint8_t> picture = TinyBitmap();
         picture[18] = 200;  // 200 pixels wide: the rows need more bytes than the file has
         s.SetConfigFile("kwwizard.bmp", std::string(picture.begin(), picture.end()));
         b = *s.BuildSetupFile();
       },
       [](const pack::BuiltPackage&) { return std::string("2"); }},
      {"header picture not a bitmap",
       [](FakeSetup& s, pack::BuiltPackage& b) {
         s.SetConfigFile("kwheader.bmp", "GIF89a");
         b = *s.BuildSetupFile();
       },
       [](const pack::BuiltPackage&) { return std::string("2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSetup setup;
    setup.system.arguments = {"/L"};
    std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
    ASSERT_TRUE(built);
    c.damage(setup, *built);
    setup.dialogs.Answer(MsgResult::Ok);
    EXPECT_EQ(setup.Start(), kExitCorruptSetup);
    ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
    const MessageRequest& box = setup.dialogs.boxes[0].request;
    EXPECT_EQ(box.text, kCorruptPrefix + c.code(*built));
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_FALSE(box.ownedByWindow);
    EXPECT_TRUE(setup.files.List("C:\\Users\\Test\\Temp\\*.*").empty());
    // /L was never read: the log comes after the script is open.
    EXPECT_FALSE(setup.LogText().has_value());
  }
}

// A folder of a work folder's name that is already there (left by a killed
// setup, or made by someone else) is neither used nor touched: start-up takes
// the next free name. Only with every name taken does it end, with the
// cabinet size as error code, and then without removing anything.
TEST(Startup, ExistingWorkFolderIsNeverUsed) {
  const std::string temp = "C:\\Users\\Test\\Temp\\";
  std::string drawn;
  {
    FakeSetup first;
    first.system.arguments = {"/S"};
    ASSERT_EQ(first.Start(), kExitSuccess) << first.dialogs.Describe();
    drawn = first.WorkDir();
  }
  ASSERT_EQ(drawn.rfind(temp + "KWTMP", 0), 0u) << drawn;
  ASSERT_EQ(drawn.size(), temp.size() + 8);
  const int number = std::stoi(drawn.substr(drawn.size() - 3));

  for (const int leftOver : {1, 3, 1000}) {
    SCOPED_TRACE(std::to_string(leftOver) + " names taken from the drawn one on");
    FakeSetup setup;
    const auto built = setup.BuildSetupFile();
    ASSERT_TRUE(built);
    std::vector<std::string> taken;
    for (int i = 0; i < leftOver; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "KWTMP%03d", (number + i) % 1000);
      taken.push_back(temp + name);
      ASSERT_TRUE(setup.files.PutFile(taken.back() + "\\kwsetup.ini", "someone else's"));
    }
    if (leftOver == 1000) {
      setup.dialogs.Answer(MsgResult::Ok);
      EXPECT_EQ(setup.Start(), kExitCorruptSetup);
      ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
      EXPECT_EQ(setup.dialogs.boxes[0].request.text, kCorruptPrefix + std::to_string(built->configSize));
    } else {
      setup.system.arguments = {"/S"};
      EXPECT_EQ(setup.Start(), kExitSuccess) << setup.dialogs.Describe();
      char expected[16];
      std::snprintf(expected, sizeof expected, "KWTMP%03d", (number + leftOver) % 1000);
      EXPECT_EQ(setup.WorkDir(), temp + expected);
      EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
    }
    for (const std::string& folder : taken) {
      EXPECT_EQ(setup.files.ReadText(folder + "\\kwsetup.ini"), "someone else's") << folder;
    }
  }
}

// /S holds from the first step: a damaged setup file started silently ends
// with its code and never waits on a box.
TEST(Startup, SilentSwitchHoldsBeforeTheScriptIsRead) {
  for (const bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile ? "configuration cabinet damaged" : "no trailer");
    FakeSetup setup;
    setup.system.arguments = {"/L", "/s"};
    std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
    ASSERT_TRUE(built);
    if (wholeFile) {
      built->bytes[built->configOffset] = 'X';
    } else {
      built->bytes.resize(built->bytes.size() - 13);
    }
    setup.files.PutFile(setup.system.modulePath, built->bytes);
    EXPECT_EQ(setup.Start(), kExitCorruptSetup);
    EXPECT_TRUE(setup.dialogs.boxes.empty()) << setup.dialogs.Describe();
    EXPECT_TRUE(setup.files.List("C:\\Users\\Test\\Temp\\*.*").empty());
  }
}

// Configuration files stored read-only are cleaned up too: nothing of the
// work folder stays to make a later run that draws its number fail.
TEST(Startup, ReadOnlyConfigurationFilesLeaveNothingBehind) {
  FakeSetup setup;
  for (pack::CabEntry& entry : setup.configFiles) entry.attributes = kAttrArchive | kAttrReadOnly;
  setup.system.arguments = {"/S"};
  EXPECT_EQ(setup.Start(), kExitSuccess) << setup.dialogs.Describe();
  EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
  EXPECT_TRUE(setup.files.List("C:\\Users\\Test\\Temp\\*.*").empty());
}

// Switches anywhere on the command line, whole arguments, any letter case.
TEST(Startup, SwitchesAndSilentInstall) {
  struct Case {
    std::vector<std::string> args;
    std::string extraSetup;
    bool silent;
    bool logged;
  } cases[] = {
      {{"/s"}, "", true, false},  {{"x", "/S", "/l"}, "", true, true},    {{"/silent", "/L"}, "", false, true},
      {{"-S"}, "", false, false}, {{}, "SilentInstall=1\n", true, false},
  };
  for (const Case& c : cases) {
    FakeSetup setup;
    setup.script += c.extraSetup;
    setup.system.arguments = c.args;
    const std::optional<int> code = setup.Start();
    EXPECT_EQ(code.has_value(), c.silent) << c.args.size() << c.extraSetup;
    EXPECT_EQ(setup.form.state.silentSetup, c.silent);
    EXPECT_EQ(setup.form.state.logMode, c.logged);
    EXPECT_EQ(setup.LogText().has_value(), c.logged && c.silent);
  }
}

// /P sets the destination from the argument after it, expanded; /P as the
// last argument leaves it empty.
TEST(Startup, DestinationFromCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string destination;
  } cases[] = {
      {{"/p", "D:\\Apps\\<AppName>"}, "D:\\Apps\\Test App"},
      {{"/P"}, ""},
      {{}, "C:\\Program Files\\Test App"},
  };
  for (const Case& c : cases) {
    FakeSetup setup;
    setup.script += "InstallationPath=C:\\Program Files\\<AppName>\n";
    setup.system.arguments = c.args;
    EXPECT_EQ(setup.Start(), std::nullopt) << setup.dialogs.Describe();
    EXPECT_EQ(setup.form.Edit1.Text(), c.destination);
  }
}

// /Q makes a silent run unattended: the Abort/Retry/Ignore box of a file
// another program holds takes Abort at once, both are logged, and the run
// ends with the code of a fatal file error; /S alone still shows the box (a
// person may close the program and retry).
TEST(Startup, UnattendedRunAnswersTheFileBoxWithAbort) {
  const std::string target = "C:\\Program Files\\Tool\\Tool.exe";
  for (const bool unattended : {true, false}) {
    SCOPED_TRACE(unattended);
    FakeSetup setup;
    setup.script += "Uninstall=1\r\n[Files]\r\n0=<InstallDir>\\Tool.exe?0?OVERWRITE?YES\r\n";
    setup.AddPayload(0, "Tool.exe", "tool bytes");
    setup.files.PutFile(target, "held");
    setup.files.MarkInUse(target);
    setup.system.arguments = unattended ? std::vector<std::string>{"/S", "/q", "/L", "/P", "C:\\Program Files\\Tool"}
                                        : std::vector<std::string>{"/S", "/L", "/P", "C:\\Program Files\\Tool"};
    setup.dialogs.responder = [](const MessageRequest&) -> std::optional<MsgResult> { return MsgResult::Abort; };
    EXPECT_EQ(setup.Start(), kExitFatalFileError);
    EXPECT_EQ(setup.dialogs.boxes.size(), unattended ? 0u : 1u) << setup.dialogs.Describe();
    const std::string log = setup.LogText().value_or("");
    const std::string asked =
        "Error file: " + target + "\r\nMessage box (Abort/Retry/Ignore): Error creating file:\r\n";
    EXPECT_NE(log.find(asked + (unattended ? "Answer of the unattended run: Abort" : "Answer: Abort")),
              std::string::npos)
        << log;
    EXPECT_EQ(setup.files.ReadText(target), "held");
  }
}

// A relative destination given with /P in a silent run is the user's input,
// not a damaged setup file: the run ends as for a folder that cannot be made
// (code 4, "Error dir: " and the folder in the log) before anything is
// installed. A full path installs.
TEST(Startup, RelativeDestinationFromTheCommandLineEndsTheSilentRun) {
  const struct {
    const char* folder;
    bool full;
  } cases[] = {{"Demo User", false}, {"Games\\Foo", false}, {"C:Games", false}, {"D:\\Apps", true}, {"D:", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    FakeSetup setup;
    setup.files.AddDrive('D');
    setup.script += "Uninstall=1\r\n[Files]\r\n0=<InstallDir>\\Tool.exe?0?OVERWRITE?YES\r\n";
    setup.AddPayload(0, "Tool.exe", "tool bytes");
    setup.system.arguments = {"/S", "/L", "/P", c.folder};
    EXPECT_EQ(setup.Start(), c.full ? kExitSuccess : kExitFatalFileError);
    EXPECT_TRUE(setup.dialogs.boxes.empty()) << setup.dialogs.Describe();
    const std::string log = setup.LogText().value_or("");
    EXPECT_EQ(log.find("Error dir: " + std::string(c.folder) + "\r\n") != std::string::npos, !c.full) << log;
    EXPECT_EQ(setup.files.FileExists(std::string(c.folder) + "\\Tool.exe"), c.full);
    EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
  }
}

// Without /L an old log is deleted and none written; with it the log starts
// with the four header lines.
TEST(Startup, LogFileFollowsTheSwitch) {
  FakeSetup quiet;
  quiet.system.arguments = {"/S"};
  ASSERT_TRUE(quiet.files.PutFile("C:\\Users\\Test\\Temp\\KWSETUPLOG.TXT", "old"));
  EXPECT_EQ(quiet.Start(), kExitSuccess);
  EXPECT_FALSE(quiet.LogText().has_value());

  FakeSetup logged;
  logged.system.arguments = {"/S", "/L"};
  logged.system.isAdmin = false;
  EXPECT_EQ(logged.Start(), kExitSuccess);
  const std::string header = "C:\\Setup\\setup.exe\r\nTest App 1.0\r\n14.03.2025 09:26:53\r\nNotAdmin\r\n";
  EXPECT_EQ(logged.LogText().value_or("").substr(0, header.size()), header);
}

}  // namespace
}  // namespace kw::test
