#include "setup/startup.h"

#include <random>

#include "checks/prerequisites.h"
#include "checks/system_info.h"
#include "engine/commands.h"
#include "engine/installation_run.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "script/setup_keys.h"
#include "base/text_util.h"
#include "base/command_line.h"
#include "engine/package.h"
#include "engine/setup_file_check.h"
#include "setup/previous_installation.h"
#include "wizard/exit.h"
#include "wizard/page_checks.h"
#include "wizard/pages.h"

namespace kw {

namespace {

constexpr const char* kWorkDirPrefix = "\\KWTMP";
constexpr const char* kConfigCabinetName = "\\kwsetup.cab";
constexpr const char* kScriptName = "\\kwsetup.ini";
constexpr const char* kWizardPicture = "\\kwwizard.bmp";
constexpr const char* kHeaderPicture = "\\kwheader.bmp";

constexpr int kWorkDirNames = 1000;  // KWTMP000 to KWTMP999

// Makes a fresh work folder: KWTMP and three digits, from a random number on
// to the next free name. A folder of such a name that is already there (left
// by a setup that was killed, or made by someone else) is never used nor
// touched: the engine trusts only a folder it made itself. Empty when every
// name is taken or the temporary folder refuses a new folder.
std::string MakeWorkDir(TForm1& form) {
  IFileSystem& fs = form.os.files;
  std::minstd_rand random(form.os.system.RandomSeed());
  const int first = std::uniform_int_distribution<int>(0, kWorkDirNames - 1)(random);
  const std::string base = ResolvePlaceholder(form, "<TempDir>").value_or("") + kWorkDirPrefix;
  for (int i = 0; i < kWorkDirNames; ++i) {
    const std::string number = std::to_string(kWorkDirNames + (first + i) % kWorkDirNames).substr(1);
    const std::string folder = base + number;
    if (fs.MakeFolder(folder)) return folder;
    if (!fs.FolderExists(folder) && !fs.FileExists(folder)) return "";
  }
  return "";
}

// The window shows these pictures: a missing file, or one that is not a
// Windows bitmap the window can draw (its headers, and pixel data that lies
// inside the file), means a damaged setup file.
bool IsBitmapFile(IFileSystem& fs, const std::string& path) {
  auto file = fs.OpenRead(path);
  if (!file) return false;
  const std::optional<int64_t> size = file->Size();
  constexpr int64_t kHeaders = 14 + 12;  // file header and the smallest information header
  if (!size || *size < kHeaders || *size > (int64_t{1} << 30)) return false;
  std::string bytes(static_cast<size_t>(*size), '\0');
  if (file->Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t dataAt = u32(10);
  const uint32_t infoSize = u32(14);
  if (infoSize != 12 && infoSize < 40) return false;
  if (14 + static_cast<int64_t>(infoSize) > *size || dataAt >= *size) return false;
  int64_t width, height;
  uint32_t planes, bits, compression = 0;
  if (infoSize == 12) {
    width = u16(18), height = u16(20), planes = u16(22), bits = u16(24);
  } else {
    width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
    planes = u16(26), bits = u16(28), compression = u32(30);
  }
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || planes != 1) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Compressed pixel data has no fixed size; uncompressed rows are padded to 4
  // bytes.
  if (compression != 0 && compression != 3) return true;
  const int64_t rowBytes = (width * bits + 31) / 32 * 4;
  return rowBytes * height <= *size - dataAt;
}

constexpr const char* kConfigChecksumError = "Error checksum: configuration cabinet";

// Find the configuration cabinet at the end of the program's own file, check
// it against the integrity block before it (when there is one), copy it into
// the work folder and unpack it there. Returns what lies before it.
FoundIntegrityBlock UnpackConfiguration(TForm1& form) {
  SetupState& s = form.state;
  IFileSystem& fs = form.os.files;
  int errorCode = 1;
  auto own = fs.OpenRead(form.os.system.ModulePath());
  // An unreadable own file is treated like a missing trailer.
  const std::optional<PackageTrailer> trailer = own ? FindPackageTrailer(*own) : std::nullopt;
  if (!trailer) {
    own.reset();
    CorruptSetupExit(form, errorCode);
  }
  errorCode = trailer->configSize;

  auto fail = [&]() {
    own.reset();
    CorruptSetupExit(form, errorCode);
  };
  const int64_t configOffset = trailer->position - trailer->configSize;
  const FoundIntegrityBlock found = ReadIntegrityBlock(*own, configOffset);
  if (found.state == FoundIntegrityBlock::State::Damaged ||
      (found.state == FoundIntegrityBlock::State::Found &&
       (found.block.config.size != static_cast<uint64_t>(trailer->configSize) ||
        !SliceMatches(*own, configOffset, found.block.config)))) {
    AddLogLine(form, kConfigChecksumError);
    fail();
  }
  if (!own->Seek(configOffset)) fail();
  s.workDir = MakeWorkDir(form);
  if (s.workDir.empty()) fail();
  const std::string cabinet = s.workDir + kConfigCabinetName;
  if (!SliceCopyConfig(*own, trailer->configSize, fs, cabinet)) fail();
  form.os.dialogs.ProcessMessages();
  if (!form.os.cabinets.Extract(cabinet, s.workDir).ok) fail();
  errorCode = 2;
  form.os.dialogs.ProcessMessages();
  const std::string wizardPicture = s.workDir + kWizardPicture;
  const std::string headerPicture = s.workDir + kHeaderPicture;
  if (!IsBitmapFile(fs, wizardPicture) || !IsBitmapFile(fs, headerPicture)) fail();
  form.Image1.SetPicture(wizardPicture);
  form.Image2.SetPicture(headerPicture);
  errorCode = 3;
  LoadCustomFont(form);
  own.reset();
  return found;
}

void WriteLogHeader(TForm1& form) {
  const LocalDateTime now = form.os.system.Now();
  AddLogLine(form, form.os.system.ModulePath());
  AddLogLine(form, form.state.appTitle);
  AddLogLine(form, form.os.system.FormatShortDate(now) + " " + form.os.system.FormatLongTime(now));
  AddLogLine(form, IsAdmin(form) ? "Admin" : "NotAdmin");
}

void EvaluateVariables(TForm1& form) {
  form.state.variablesList.clear();
  ReadVariables(form);
}

// The controls get their starting values.
void InitialiseControls(TForm1& form) {
  SetupState& s = form.state;
  const IniDocument& script = s.setupScript;

  // User information from the three variables of that purpose.
  const std::string userVar = ExpandPlaceholders(form, "<UserNameVar>");
  if (userVar != "<UserNameVar>") form.EUser.SetText(userVar);
  const std::string companyVar = ExpandPlaceholders(form, "<CompanyNameVar>");
  if (companyVar != "<CompanyNameVar>") form.ECompany.SetText(companyVar);
  const std::string customVar = ExpandPlaceholders(form, "<CustomUserInfoVar>");
  form.ECustomInfo.SetText(customVar == "<CustomUserInfoVar>" ? "" : customVar);

  form.Edit1.SetText(DefaultDestination(form));

  s.pageFlags = ReadPageFlags(script, form.ComboLng.Items().size());

  FillProgramGroups(form);

  for (const std::string& shortcut : ReadListRecords(script, "Shortcuts")) {
    const std::string record = ToUpper(shortcut);
    if (record.find("DESKTOP>") != std::string::npos) {
      form.CheckDesktop.SetVisible(true);
      form.CheckDesktop.SetChecked(true);
    }
    if (record.find("<QUICKLAUNCH>") != std::string::npos) {
      form.CheckQuick.SetVisible(true);
      form.CheckQuick.SetChecked(true);
    }
  }
  ShowAssociationCheckBox(form);
}

}  // namespace

void FormCreate(TForm1& form) {
  SetupState& s = form.state;
  ISystem& sys = form.os.system;

  s.firstActivation = true;
  // /S holds from the start: a silent run never waits on a box, not even
  // on the one of a damaged setup file.
  s.silentSetup = FindSwitch(sys.Arguments(), kSwitchSilent) > 0;
  s.logMode = false;
  s.workDir.clear();
  const FoundIntegrityBlock integrity = UnpackConfiguration(form);

  // Read once: the file stage alone reads one record per payload file. The
  // one write the run makes to the script also reaches the file.
  s.setupScript =
      IniDocument::Load(form.os.files, form.os.profile, s.workDir + kScriptName, IniDocument::Writes::ToFileAtOnce);
  const IniDocument& script = s.setupScript;
  s.appTitle =
      ResolvePlaceholder(form, "<AppName>").value_or("") + " " + ResolvePlaceholder(form, "<AppVersion>").value_or("");
  s.x64 = ReadSetup(script, setup_key::x64);
  s.admin = ReadSetup(script, setup_key::Admin);
  s.uninstall = ReadSetup(script, setup_key::Uninstall);
  s.payloadOffset = ReadSetup(script, setup_key::EngineSize);

  const std::vector<std::string> args = sys.Arguments();
  s.silentSetup = ReadSetup(script, setup_key::SilentInstall) || FindSwitch(args, kSwitchSilent) > 0;
  // /Q counts only in a silent run: a shown wizard has a person before it.
  s.unattended = s.silentSetup && FindSwitch(args, kSwitchUnattended) > 0;
  s.logMode = FindSwitch(args, kSwitchLog) > 0;
  if (s.logMode) WriteLogHeader(form);
  // Damage anywhere in the payload ends a silent setup before a
  // prerequisite installer, a command or the old version's uninstaller
  // runs (each waits for the check, which runs beside the rest of the
  // start); the wizard checks while the user reads its pages.
  StartPayloadCheck(form, integrity);

  form.EUser.SetText(GetRegisteredInfo(form, "user"));
  form.ECompany.SetText(GetRegisteredInfo(form, "company"));
  EvaluateVariables(form);
  ChooseLanguage(form);

  if (FindSwitch(args, kSwitchNoChecks) == 0) CheckPrerequisites(form);
  form.OpenDialog1.SetText("");
  RunCommandsBeforeInstallation(form);
  // Variables see what the commands changed.
  EvaluateVariables(form);

  InitialiseControls(form);
  HandlePreviousInstallation(form);

  if (s.silentSetup) {
    RunInstallation(form);
    RemoveCustomFont(form);
    CleanUpAndSaveLog(form);
    throw ProcessExit{s.errorsOccurred ? kExitInstalledWithErrors : kExitSuccess};
  }
}

std::optional<int> StartSetup(TForm1& form) {
  ConnectWizard(form);
  try {
    FormCreate(form);
  } catch (const ProcessExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

}  // namespace kw
