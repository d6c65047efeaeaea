// The change journal of the fake platform and the dry run built on it: a real
// setup file run against an in-memory machine, reported without harm.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dryrun/dry_run.h"
#include "dryrun/report.h"
#include "../fuzz/fuzz_support.h"
#include "fake_setup.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
namespace change = fake::change;
using dryrun::DryRunRequest;
using dryrun::DryRunResult;

// "kind: subject" of each event, for comparing whole sequences.
std::vector<std::string> Lines(const std::vector<fake::ChangeEvent>& events) {
  std::vector<std::string> lines;
  for (const fake::ChangeEvent& e : events) lines.push_back(e.kind + ": " + e.subject);
  return lines;
}

std::vector<std::string> MachineChanges(const DryRunResult& result) {
  std::vector<fake::ChangeEvent> events;
  for (const dryrun::ReportedChange& c : result.changes) {
    if (!c.inWorkFolder && c.event.kind != change::kStage) events.push_back(c.event);
  }
  return Lines(events);
}

// Each change through the platform is noted once, as what it is: a copy is
// not also a file written, a profile write is a value, not a file; arranging
// the machine through the fakes' helpers notes nothing.
TEST(ChangeJournal, NotesEachChangeOnceAsWhatItIs) {
  fake::FakePlatform fake;
  Platform& os = fake.platform();
  fake.journal().Clear();
  fake.files().PutFile("C:\\arranged.txt", "not a change");
  fake.registry().PutString(RegRoot::CurrentUser, "Software\\Arranged", "v", "not a change");

  ASSERT_TRUE(os.files.MakeFolder("C:\\App"));
  auto out = os.files.CreateForWrite("C:\\App\\a.txt");
  ASSERT_TRUE(out && out->Write("12345", 5) && out->Close());
  ASSERT_TRUE(os.files.CopyFileTo("C:\\App\\a.txt", "C:\\arranged.txt", true));
  ASSERT_TRUE(os.profile.WriteString("C:\\App\\s.ini", "Main", "Key", "one"));
  ASSERT_TRUE(os.profile.WriteString("C:\\App\\s.ini", "Main", "Key", "two"));
  ASSERT_TRUE(os.files.SetAttributes("C:\\App\\a.txt", kAttrReadOnly));
  ASSERT_TRUE(os.files.SetAttributes("C:\\App\\a.txt", kAttrReadOnly));  // no change, no note
  // Under the 32-bit view of a 64-bit Windows: the keys as the engine names them.
  auto key = os.registry.Create(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\App", false);
  ASSERT_TRUE(key && key->SetDword("Count", 7) && key->SetString("Path", "C:\\App", RegType::ExpandString));
  ASSERT_TRUE(key->DeleteValue("Count"));
  os.dialogs.ShowMessage({"Done", "Setup", MsgButtons::OkCancel, MsgIcon::Information, 2, true});

  const auto& events = fake.journal().Events();
  EXPECT_EQ(Lines(events), (std::vector<std::string>{
                               "folder created: C:\\App",
                               "file written: C:\\App\\a.txt",
                               "file copied: C:\\arranged.txt",
                               "INI value written: C:\\App\\s.ini",
                               "INI value written: C:\\App\\s.ini",
                               "attributes set: C:\\App\\a.txt",
                               "registry key created: HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor",
                               "registry key created: HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App",
                               "registry value set: HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App",
                               "registry value set: HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App",
                               "registry value deleted: HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App",
                               "message box: Done",
                           }));
  EXPECT_EQ(events[1].Detail("size"), "5");
  EXPECT_EQ(events[1].Detail("replaced"), "no");
  EXPECT_EQ(events[2].Detail("from"), "C:\\App\\a.txt");
  EXPECT_EQ(events[2].Detail("replaced"), "yes");
  EXPECT_EQ(events[3].Detail("new file"), "yes");
  EXPECT_EQ(events[4].Detail("new file"), "no");
  EXPECT_EQ(events[4].Detail("value"), "two");
  EXPECT_EQ(events[5].Detail("attributes"), "R");
  EXPECT_EQ(events[8].Detail("type"), "REG_DWORD");
  EXPECT_EQ(events[8].Detail("data"), "7");
  EXPECT_EQ(events[9].Detail("type"), "REG_EXPAND_SZ");
  EXPECT_EQ(events[9].Detail("view"), "");  // named only for the 64-bit view
  EXPECT_EQ(events[11].Detail("answer"), "Cancel");
}

// A small product packed into a real setup file on this machine's disk.
class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kwdryrun-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  std::string Pack(const std::string& script, const std::vector<pack::PayloadFile>& payload) {
    pack::PackageInput input;
    input.engine = {'M', 'Z'};
    input.script = script;
    input.payload = payload;
    input.configFiles = DefaultConfigFiles();
    std::string error;
    const auto built = pack::BuildPackage(input, &error);
    EXPECT_TRUE(built) << error;
    const fs::path path = folder_ / "product-setup.exe";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(built->bytes.data()), static_cast<std::streamsize>(built->bytes.size()));
    return path.string();
  }

  static pack::PayloadFile Payload(int key, const std::string& name, const std::string& text) {
    pack::PayloadFile file;
    file.filesKey = key;
    file.entry.storedName = name;
    file.entry.data = Bytes(text);
    return file;
  }

  DryRunResult Run(DryRunRequest request) {
    std::string error;
    auto result = dryrun::RunDry(request, error);
    EXPECT_TRUE(result) << error;
    return result ? *result : DryRunResult{};
  }

  fs::path folder_;
};

constexpr const char* kProduct =
    "[Setup]\r\nAppName=Tool\r\nAppVersion=2.0\r\nInstallationPath=<ProgramFiles>\\Tool\r\n"
    "ProgramGroup=Tool\r\nDefaultLanguage=English\r\nUpgradeMode=1\r\nUninstall=1\r\nShowAddRemove=1\r\nGUID={1234}\r\n"
    "[Files]\r\n0=<InstallDir>\\bin\\tool.exe?0?OVERWRITE?YES\r\n1=<InstallDir>\\Uninstall.exe?0?OVERWRITE?YES\r\n";

// A silent run on a 32-bit Windows: the files, the Add/Remove entry and the
// uninstall data reach the machine in that order; the work folder's own
// traffic is told apart; the report carries the uninstall data as placed.
TEST_F(DryRun, SilentRunReportsTheMachineChangesInOrder) {
  DryRunRequest request;
  request.setupFile = Pack(kProduct, {Payload(0, "tool.exe", "tool bytes")});
  request.arguments = {"/S"};
  request.machine.is64Bit = false;
  const DryRunResult result = Run(request);

  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_FALSE(result.wizard);
  const std::string dir = "C:\\Program Files\\Tool";
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1234}";
  std::vector<std::string> expected = {"folder created: " + dir, "folder created: " + dir + "\\bin",
                                       "file written: " + dir + "\\bin\\tool.exe", "registry key created: " + key};
  for (int i = 0; i < 12; ++i) expected.push_back("registry value set: " + key);
  expected.push_back("file copied: " + dir + "\\Uninstall.ini");
  expected.push_back("file copied: " + dir + "\\Uninstall.exe");
  EXPECT_EQ(MachineChanges(result), expected);

  ASSERT_FALSE(result.workDir.empty());
  int workFolderChanges = 0;
  for (const auto& c : result.changes) workFolderChanges += c.inWorkFolder ? 1 : 0;
  EXPECT_GT(workFolderChanges, 0);
  EXPECT_EQ(result.uninstallDataPath, dir + "\\Uninstall.ini");
  EXPECT_NE(result.uninstallData.find("InstallDir=" + dir + "\r\n"), std::string::npos);

  std::ostringstream text, json;
  dryrun::WriteReport(text, request, result, {});
  dryrun::WriteReport(json, request, result, {true, false});
  EXPECT_NE(text.str().find("file written: " + dir + "\\bin\\tool.exe"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Exit code: 0 (success)"), std::string::npos);
  EXPECT_EQ(text.str().find("[work folder]"), std::string::npos);
  EXPECT_NE(json.str().find("\"subject\": \"C:\\\\Program Files\\\\Tool\\\\bin\\\\tool.exe\", \"details\": "
                            "{\"size\": \"10\", \"replaced\": \"no\"}"),
            std::string::npos)
      << json.str();
}

// Without /S the wizard is walked with every page as offered: the licence
// accepted, the offered folder and group taken, and the report says so.
TEST_F(DryRun, WizardRunAcceptsEveryPageAsOffered) {
  std::string script = kProduct;
  script.insert(script.find("[Files]"), "DialogWelcome=1\r\nDialogLicense=1\r\nDialogDestinationFolder=1\r\n"
                                        "DialogProgramGroup=1\r\nDialogReady=1\r\nDialogFinish=1\r\n");
  DryRunRequest request;
  request.setupFile = Pack(script, {Payload(0, "tool.exe", "tool bytes")});
  ASSERT_FALSE(dryrun::ApplyOption(request.machine, "32bit", ""));
  const DryRunResult result = Run(request);

  EXPECT_TRUE(result.wizard);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  std::vector<std::string> assumed;
  for (const dryrun::AssumedChoice& c : result.assumed) assumed.push_back(c.choice + "=" + c.value);
  EXPECT_EQ(assumed, (std::vector<std::string>{"licence accepted=yes", "installation folder=C:\\Program Files\\Tool",
                                                "program group=Tool"}));
  const auto changes = MachineChanges(result);
  EXPECT_NE(std::find(changes.begin(), changes.end(), "file written: C:\\Program Files\\Tool\\bin\\tool.exe"),
            changes.end());
}

// The machine's facts change what the setup does: the program folder of a
// 64-bit Windows, a file that is already there, and a user who may not
// write to HKEY_LOCAL_MACHINE (the Add/Remove entry fails, the run ends 5).
TEST_F(DryRun, MachineFactsShapeTheRun) {
  DryRunRequest request;
  request.setupFile = Pack(kProduct, {Payload(0, "tool.exe", "tool bytes")});
  request.arguments = {"/S", "/L"};
  ASSERT_FALSE(dryrun::ApplyOption(request.machine, "no-admin", ""));
  ASSERT_FALSE(dryrun::ApplyOption(request.machine, "file", "C:\\Program Files (x86)\\Tool\\bin\\tool.exe=old"));
  const DryRunResult result = Run(request);

  EXPECT_EQ(result.exitCode, kExitInstalledWithErrors);
  const auto changes = MachineChanges(result);
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[0], "file deleted: C:\\Program Files (x86)\\Tool\\bin\\tool.exe");
  EXPECT_EQ(changes[1], "file written: C:\\Program Files (x86)\\Tool\\bin\\tool.exe");
  ASSERT_FALSE(result.log.empty());
  EXPECT_EQ(result.log.back().rfind("Error registry key: HKEY_LOCAL_MACHINE", 0), 0u) << result.log.back();
}

// A payload cabinet that cannot be extracted (four bytes of its header
// changed), run silently: with the integrity block the damaged file is
// reported before any change; without it, the Abort/Retry/Ignore box
// (whose default is Retry) is answered once, Abort, as an unattended run
// answers it, and the run ends with the engine's code.
TEST_F(DryRun, DamagedPayloadEndsTheRun) {
  pack::PackageInput input;
  input.engine = {'M', 'Z'};
  input.script = kProduct;
  input.payload = {Payload(0, "tool.exe", "tool bytes")};
  input.configFiles = DefaultConfigFiles();
  const std::optional<pack::BuiltPackage> built = pack::BuildPackage(input);
  ASSERT_TRUE(built);
  for (const bool block : {true, false}) {
    std::vector<uint8_t> bytes = block ? built->bytes : WithoutIntegrityBlock(*built, input.configFiles);
    std::memcpy(bytes.data() + LastPayloadCabinet(*built), "XXXX", 4);
    const fs::path path = folder_ / "damaged-setup.exe";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    DryRunRequest request;
    request.setupFile = path.string();
    request.arguments = {"/S"};
    const DryRunResult result = Run(request);
    if (block) {
      EXPECT_EQ(result.exitCode, kExitCorruptSetup);
      EXPECT_EQ(MachineChanges(result), std::vector<std::string>{});
      EXPECT_TRUE(result.notes.empty());
      continue;
    }
    EXPECT_EQ(result.exitCode, kExitFatalFileError);
    std::vector<std::string> answers;
    for (const dryrun::ReportedChange& c : result.changes) {
      if (c.event.kind == change::kMessageBox) answers.push_back(c.event.Detail("answer"));
    }
    EXPECT_EQ(answers, std::vector<std::string>{"Abort"});
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("Abort"), std::string::npos);
  }
}

// A demand of the script that the machine does not meet stops the setup, and
// the report shows the box that says so and the exit code; on the machine
// that meets them all the wizard goes on to install.
TEST_F(DryRun, UnmetPrerequisiteIsReported) {
  std::string script = kProduct;
  script.insert(script.find("[Files]"), "x64=1\r\nWinXP=0\r\nAdmin=1\r\nInternet=1\r\n");
  const std::string setup = Pack(script, {Payload(0, "tool.exe", "tool bytes")});
  const char* const options[] = {"", "32bit", "windows", "no-admin", "offline"};
  for (const char* option : options) {
    // Not silent: the box is what a person would see.
    DryRunRequest request;
    request.setupFile = setup;
    if (*option) {
      ASSERT_FALSE(dryrun::ApplyOption(request.machine, option, std::string(option) == "windows" ? "XP" : ""));
    }
    const DryRunResult result = Run(request);
    int boxes = 0, files = 0;
    for (const auto& c : result.changes) {
      boxes += c.event.kind == change::kMessageBox ? 1 : 0;
      files += c.event.kind == change::kFileWritten && !c.inWorkFolder ? 1 : 0;
    }
    EXPECT_EQ(result.exitCode, *option ? kExitRequirementNotMet : kExitSuccess) << option;
    EXPECT_EQ(boxes, *option ? 1 : 0) << option;
    EXPECT_EQ(files, *option ? 0 : 1) << option;
  }
}

// The installed items and commands: what each is reported as, with its
// details, in the text and the JSON report; what the registration code of a
// component or a started program does is marked as unknown.
TEST_F(DryRun, ItemsAndCommandsAreReportedWithWhatIsUnknown) {
  std::string script = kProduct;
  script +=
      "[Others]\r\n0=DLL/ACTIVEX*?<InstallDir>\\bin\\tool.exe*?NO\r\n"
      "1=TYPE LIBRARY*?<InstallDir>\\bin\\tool.exe*?NO\r\n2=WALLPAPER*?<InstallDir>\\back.bmp*?NO\r\n"
      "[Commands]\r\n0=<InstallDir>\\bin\\tool.exe*?/quiet*?MINIMIZE*?AFTER INSTALLATION*?NO*?ANY\r\n"
      "1=<InstallDir>\\bin\\tool.exe*?/wait*?HIDE*?AFTER INSTALLATION*?YES*?ANY\r\n";
  DryRunRequest request;
  request.setupFile = Pack(script, {Payload(0, "tool.exe", "tool bytes")});
  request.arguments = {"/S"};
  request.machine.is64Bit = false;
  const DryRunResult result = Run(request);
  EXPECT_EQ(result.exitCode, kExitSuccess);

  const std::string tool = "C:\\Program Files\\Tool\\bin\\tool.exe";
  struct Expected {
    const char* kind;
    std::string subject;
    std::vector<std::pair<std::string, std::string>> details;
    bool unknown;
  };
  const Expected expected[] = {
      {change::kComServerRegistered, tool, {{"result", "registered"}}, true},
      {change::kTypeLibraryRegistered, tool, {}, true},
      {change::kWallpaperSet, "C:\\Program Files\\Tool\\back.bmp", {}, false},
      {change::kOpened,
       tool,
       {{"parameters", "/quiet"}, {"folder", "C:\\Program Files\\Tool\\bin"}, {"show", "2"}},
       true},
      {change::kProgramStarted,
       "\"" + tool + "\" /wait",
       {{"folder", "C:\\Program Files\\Tool\\bin\\"}, {"show", "0"}},
       true},
  };
  std::ostringstream text, json;
  dryrun::WriteReport(text, request, result, {});
  dryrun::WriteReport(json, request, result, {true, false});
  for (const Expected& e : expected) {
    const auto found = std::find_if(result.changes.begin(), result.changes.end(),
                                    [&](const dryrun::ReportedChange& c) { return c.event.kind == e.kind; });
    ASSERT_NE(found, result.changes.end()) << e.kind;
    EXPECT_EQ(found->event.subject, e.subject) << e.kind;
    EXPECT_EQ(found->event.details, e.details) << e.kind;
    EXPECT_EQ(dryrun::EffectsUnknown(e.kind), e.unknown) << e.kind;
    // JSON: the change with its flag.
    std::string entry = "\"kind\": \"" + std::string(e.kind) + "\", \"subject\": ";
    const size_t at = json.str().find(entry);
    ASSERT_NE(at, std::string::npos) << e.kind << "\n" << json.str();
    const size_t flag = json.str().find("\"effectsUnknown\": ", at);
    EXPECT_EQ(json.str().substr(flag + 18, 4), e.unknown ? "true" : "fals") << e.kind;
    // Text: the heading, and the remark after a change whose effects are unknown.
    const size_t heading = text.str().find(std::string(e.kind) + ": ");
    ASSERT_NE(heading, std::string::npos) << e.kind << "\n" << text.str();
    const size_t next = text.str().find("\n      ", text.str().find('\n', heading + 1));
    const bool remarked = text.str().compare(next + 7, 27, "(what happens then is up to") == 0;
    EXPECT_EQ(remarked, e.unknown) << e.kind << "\n" << text.str();
  }
}

// A command that unpacks a data archive beside the setup file: missing, the
// dry run cancels the open-file dialog the setup shows (the setup ends as
// cancelled) and says why; present on the machine, nothing is asked.
TEST_F(DryRun, DataArchivePromptIsReported) {
  std::string script = kProduct;
  script +=
      "[Commands]\r\n0=<SystemDir>\\unzip.exe*?x \"<CurrentDir>\\data.zip\"*?HIDE*?"
      "BEFORE INSTALLATION*?YES*?ANY\r\n";
  DryRunRequest request;
  request.setupFile = Pack(script, {Payload(0, "tool.exe", "tool bytes")});
  request.arguments = {"/S"};
  request.machine.is64Bit = false;
  DryRunResult result = Run(request);
  EXPECT_EQ(result.exitCode, kExitCancelled);
  EXPECT_EQ(MachineChanges(result),
            (std::vector<std::string>{"open-file dialog: Data.zip|Data.zip|Archive File (*.zip)|*.zip"}));
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_NE(result.notes[0].find("open-file dialog"), std::string::npos);
  for (const auto& c : result.changes) {
    if (c.event.kind == change::kOpenFileDialog) {
      EXPECT_EQ(c.event.Detail("answer"), "Cancel");
    }
  }

  ASSERT_FALSE(dryrun::ApplyOption(request.machine, "file", "C:\\Setup\\data.zip=archive"));
  result = Run(request);
  EXPECT_EQ(result.exitCode, kExitSuccess);
  EXPECT_TRUE(result.notes.empty());
  const auto changes = MachineChanges(result);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0], "program started: \"C:\\Windows\\system32\\unzip.exe\" x \"C:\\Setup\\data.zip\"");
}

// Options and machine files: what is understood, and what is refused with a reason.
TEST(DryRunMachine, OptionsAreCheckedAndDescribed) {
  struct Case {
    std::string name, value;
    bool accepted;
  };
  const Case cases[] = {
      {"windows", "7", true},        {"windows", "Vista", true},   {"windows", "12", false},
      {"language", "0x0407", true},  {"language", "German", false}, {"language", "70000", false},
      {"file", "C:\\a.txt=x", true}, {"file", "a.txt", false},
      {"registry", "HKLM\\SOFTWARE\\V*?Name*?dword:5", true}, {"registry", "HKLM\\SOFTWARE\\V*?Name*?dword:x", false},
      {"registry", "HKLM\\SOFTWARE\\V*?Path*?expand:%SystemRoot%", true},
      {"registry", "HKXX\\SOFTWARE\\V*?Name*?1", false},          {"registry", "HKCU\\Software\\V*?Name", false},
      {"colour", "", false},
  };
  for (const Case& c : cases) {
    dryrun::Machine machine;
    EXPECT_EQ(!dryrun::ApplyOption(machine, c.name, c.value), c.accepted) << c.name << " " << c.value;
  }
  dryrun::Machine machine;
  EXPECT_EQ(machine.Describe(), "Windows 10, 64-bit, administrator, language 1033, online");
  ASSERT_FALSE(dryrun::ApplyOption(machine, "windows", "98"));
  EXPECT_EQ(machine.Describe(), "Windows 98, 32-bit, administrator, language 1033, online");
  EXPECT_TRUE(dryrun::ApplyOption(machine, "64bit", "")) << "Windows 98 has no 64-bit edition";

  const fs::path file = fs::temp_directory_path() / ("kwdryrun-machine-" + std::to_string(::getpid()));
  std::ofstream(file) << "; German Windows 7 without rights\nwindows=7\n32bit\nno-admin\nlanguage=1031\noffline\n";
  ASSERT_FALSE(dryrun::ReadMachineFile(machine, file.string()));
  EXPECT_EQ(machine.Describe(), "Windows 7, 32-bit, no administrator rights, language 1031, offline");
  std::ofstream(file) << "windows=7\nadmin=yes\n";
  const auto error = dryrun::ReadMachineFile(machine, file.string());
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(":2: takes no value: admin"), std::string::npos) << *error;
  fs::remove(file);
}

// A hostile setup file: targets that climb out of every folder, a share, a
// name with a device in it. The run ends as setup.exe would, and nothing is
// written beside the throw-away folder, which is itself gone afterwards.
TEST_F(DryRun, HostileSetupFileWritesNothingOutsideTheThrowAwayFolder) {
  const std::string script =
      "[Setup]\r\nAppName=Evil\r\nAppVersion=1\r\nInstallationPath=C:\\Evil\r\nDefaultLanguage=English\r\nUpgradeMode=1\r\n"
      "[Files]\r\n0=<InstallDir>\\..\\..\\..\\..\\..\\..\\escape1.txt?0?OVERWRITE?YES\r\n"
      "1=C:\\..\\..\\escape2.txt?0?OVERWRITE?YES\r\n2=/tmp/escape3.txt?0?OVERWRITE?YES\r\n"
      "3=\\\\server\\share\\escape4.txt?0?OVERWRITE?YES\r\n";
  const std::string setup = Pack(script, {Payload(0, "escape1.txt", "x"), Payload(1, "escape2.txt", "x"),
                                          Payload(2, "escape3.txt", "x"), Payload(3, "escape4.txt", "x")});
  // The fake's disk is made under TMPDIR: two levels below an empty folder.
  const fs::path nest = folder_ / "a" / "b";
  fs::create_directories(nest);
  const char* oldTemp = ::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  ::setenv("TMPDIR", nest.c_str(), 1);
  DryRunRequest request;
  request.setupFile = setup;
  request.arguments = {"/S"};
  const DryRunResult result = Run(request);
  if (oldTemp) {
    ::setenv("TMPDIR", savedTemp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }

  // The climbing names stay on the fake's drive; "/tmp/escape3.txt" is no
  // full path, a damaged record that ends the setup before the share.
  EXPECT_EQ(MachineChanges(result), (std::vector<std::string>{
                                        "folder created: C:\\Evil",
                                        "file written: C:\\Evil\\..\\..\\..\\..\\..\\..\\escape1.txt",
                                        "file written: C:\\..\\..\\escape2.txt",
                                    }));
  EXPECT_EQ(result.exitCode, kExitCorruptSetup);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) left.push_back(entry.path().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{(folder_ / "a").string(), nest.string(),
                                            (folder_ / "product-setup.exe").string()}));
  EXPECT_FALSE(fs::exists("/tmp/escape3.txt"));
}

// The setup files the fuzzer starts from (tests/fuzz/corpus/fuzz_setup_file:
// what follows an engine of 400,000 bytes), as they are and damaged: the dry
// run ends each with the exit code the engine gives on the fuzzer's machine,
// a damaged one with the box that says so, and writes nothing beside its
// throw-away folder.
TEST_F(DryRun, FuzzSeedsEndAsSetupWouldWithoutHarm) {
  constexpr size_t kSeedEngineSize = 400000;
  const fs::path corpus = fs::path(KW_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "fuzz_setup_file";
  std::vector<fs::path> seeds;
  for (const auto& entry : fs::directory_iterator(corpus)) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << corpus;

  const fs::path nest = folder_ / "a" / "b";
  fs::create_directories(nest);
  const char* oldTemp = ::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  ::setenv("TMPDIR", nest.c_str(), 1);
  const fs::path setupPath = folder_ / "seed-setup.exe";
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string flipped = tail;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    const std::pair<const char*, std::string> forms[] = {
        {"as packed", tail},
        {"cut in half", tail.substr(0, tail.size() / 2)},
        {"trailer cut", tail.substr(0, tail.size() - 7)},
        {"byte flipped", flipped},
    };
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(seed.filename().string() + ", " + form);
      std::string file(kSeedEngineSize, '\0');
      file[0] = 'M', file[1] = 'Z';
      file += bytes;
      std::ofstream(setupPath, std::ios::binary | std::ios::trunc)
          .write(file.data(), static_cast<std::streamsize>(file.size()));

      std::optional<int> engineCode;
      {
        fuzz::Machine direct;  // its disk goes with it
        direct.fake.files().PutFile(direct.fake.system().modulePath, file);
        try {
          engineCode = StartSetup(direct.form);
        } catch (const ProcessExit& exit) {
          engineCode = exit.code;
        }
      }
      ASSERT_TRUE(engineCode.has_value());

      DryRunRequest request;
      request.setupFile = setupPath.string();
      request.arguments = {"/S"};
      const DryRunResult result = Run(request);
      EXPECT_EQ(result.exitCode, *engineCode);
      EXPECT_TRUE(fuzz::IsDocumentedExitCode(result.exitCode)) << result.exitCode;
      if (result.exitCode == kExitCorruptSetup) {
        // Silent from the first step: no box waits for anyone.
        const auto changes = MachineChanges(result);
        const auto box = std::find_if(changes.begin(), changes.end(), [](const std::string& c) {
          return c.rfind("message box: The setup file is corrupt.", 0) == 0;
        });
        EXPECT_EQ(box, changes.end());
      }
      std::vector<std::string> left;
      for (const auto& entry : fs::recursive_directory_iterator(folder_)) left.push_back(entry.path().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{(folder_ / "a").string(), nest.string(), setupPath.string()}));
    }
  }
  if (oldTemp) {
    ::setenv("TMPDIR", savedTemp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// A damaged setup file ends with the code and the box text of setup.exe.
TEST_F(DryRun, DamagedSetupFileEndsAsSetupWould) {
  const fs::path path = folder_ / "short.exe";
  std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
  DryRunRequest request;
  request.setupFile = path.string();
  const DryRunResult result = Run(request);
  EXPECT_EQ(result.exitCode, kExitCorruptSetup);
  ASSERT_EQ(MachineChanges(result).size(), 1u);
  EXPECT_EQ(MachineChanges(result)[0], "message box: The setup file is corrupt.\r\n\r\nError code: 1");

  std::string error;
  request.setupFile = (folder_ / "missing.exe").string();
  EXPECT_FALSE(dryrun::RunDry(request, error));
  EXPECT_NE(error.find("missing.exe"), std::string::npos);
}

}  // namespace
}  // namespace kw::test
