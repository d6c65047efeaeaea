// A whole setup on the fake platform: the test gives a script, payload and
// configuration files; the fixture packs them into a real setup file at the
// fake module path with the packer library, and runs start-up on it.
//
//   FakeSetup setup;
//   setup.script = "[Setup]\nAppName=Demo\n...";
//   setup.AddPayload(0, "Tool.exe", "bytes");
//   setup.system.arguments = {"/S", "/L"};
//   EXPECT_EQ(setup.Start(), kExitSuccess);
//   EXPECT_THAT(*setup.LogText(), HasSubstr("..."));
//
// Dialogs are strict: a message box no queued answer was meant for, or a
// queued answer no box took, fails the test when the fixture goes away
// (set `strictDialogs` to false where that is the point).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mksetup/package_writer.h"
#include "platform/fake/fake_platform.h"
#include "form/form.h"

namespace kw::test {

// A 1x1 24-bit Windows bitmap.
std::vector<uint8_t> TinyBitmap();
// A minimal PE32 image whose version resource holds `version` as its fixed
// file version; `withVersion` false leaves the resource out.
std::vector<uint8_t> MakeVersionedPe(std::array<uint16_t, 4> version, bool withVersion = true);
std::vector<uint8_t> Bytes(const std::string& text);

// [Setup] of a small product; tests replace or extend it.
std::string DefaultScript();
// English language file with the [Info] keys and a few texts.
std::string DefaultLanguageFile();
// kwwizard.bmp, kwheader.bmp, Englishkw.lng and a KWUninstall.exe placeholder.
std::vector<pack::CabEntry> DefaultConfigFiles();

// The setup file as a packer without the integrity block makes it: the same
// engine and payload cabinets, the configuration cabinet rebuilt from the
// script without its Checksums key and `configFiles`, the trailer.
std::vector<uint8_t> WithoutIntegrityBlock(const pack::BuiltPackage& built, std::vector<pack::CabEntry> configFiles);
// The offset of the last payload cabinet (its signature "MSCF").
int64_t LastPayloadCabinet(const pack::BuiltPackage& built);

struct FakeSetup {
  FakeSetup();
  ~FakeSetup();
  FakeSetup(const FakeSetup&) = delete;
  FakeSetup& operator=(const FakeSetup&) = delete;

  fake::FakePlatform fake;
  fake::FakeFileSystem& files = fake.files();
  fake::FakeRegistry& registry = fake.registry();
  fake::FakeSystem& system = fake.system();
  fake::FakeShell& shell = fake.shell();
  fake::FakeDialogs& dialogs = fake.dialogs();
  TForm1 form{fake.platform()};

  // What the setup file is built from.
  std::string script = DefaultScript();
  std::vector<pack::PayloadFile> payload;
  std::vector<pack::CabEntry> configFiles = DefaultConfigFiles();
  std::vector<uint8_t> engine = std::vector<uint8_t>{'M', 'Z'};

  bool strictDialogs = true;

  // Adds the payload file of the [Files] record `filesKey` (the record itself
  // belongs in `script`).
  void AddPayload(int filesKey, const std::string& storedName, const std::string& bytes);
  // Adds a configuration file, replacing one of the same name.
  void SetConfigFile(const std::string& name, const std::string& bytes);
  void RemoveConfigFile(const std::string& name);

  // Packs the setup file and writes it to the module path; fails the test
  // (and returns nullopt) when the packer refuses the input.
  std::optional<pack::BuiltPackage> BuildSetupFile();
  // Builds the setup file unless BuildSetupFile ran, then runs start-up:
  // the exit code when start-up ended the process, nullopt when the wizard
  // would now be shown.
  std::optional<int> Start();

  // The user clicks `control` while the engine pumps messages for the
  // `pump`-th time (a click on a hidden or disabled control fails the test).
  void ClickAtPump(int pump, Control& control);

  std::string WorkDir() const { return form.state.workDir; }
  // KWSETUPLOG.TXT in the temporary folder, when written.
  std::optional<std::string> LogText();
  // The real file behind a Windows path of the fake.
  std::filesystem::path DiskPath(const std::string& windowsPath);
  std::optional<std::string> FileText(const std::string& windowsPath) { return files.ReadText(windowsPath); }

 private:
  bool built_ = false;
};

}  // namespace kw::test
