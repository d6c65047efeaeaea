/*
 * Builds the imagined machine for a dry run and turns it into the state of the fake platform. Each
 * option comes from the command line or from a machine file, and ApplyOption checks it and applies
 * it to a Machine. ReadMachineFile reads name=value lines and passes each one to ApplyOption, so
 * both sources go through the same checks. kWindowsVersions gives each version name its version
 * numbers, its profile layout and whether it has a 64-bit edition. Prepare takes that entry and
 * the 64-bit flag and derives from them every folder, environment variable, registry value and
 * system answer.
 */
#include "dryrun/machine.h"

#include <fstream>
#include <sstream>

#include "base/text_util.h"
#include "platform/registry_paths.h"

namespace kw::dryrun {

namespace {

// The key under which a dry-run machine gets its program-folder values, its shell folders and its
// Add/Remove list.
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kUninstallKey = "\\Uninstall";
constexpr const char* kUserCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kMachineShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The separator is two characters long, which is why ParseRegistryValue steps past each match with
// +2.
constexpr const char* kFieldSeparator = "*?";
constexpr const char* kSystemEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// One entry of kWindowsVersions. Prepare derives every folder path and version answer of the
// machine from it.
struct WindowsVersion {
  const char* name;
  uint32_t major, minor, platformId;  // as the version query answers the setup
  bool profilesUnderUsers;            // Vista and later: C:\Users, else C:\Documents and Settings
  bool can64;
};

// The Windows versions a machine can be, by the names people use for them.
// The setup's manifest names the systems up to Windows 8, so later ones
// answer its version query as Windows 8 (6.2) does.
constexpr WindowsVersion kWindowsVersions[] = {
    {"95", 4, 0, 1, false, false},    {"98", 4, 10, 1, false, false},   {"ME", 4, 90, 1, false, false},
    {"NT4", 4, 0, 2, false, false},   {"2000", 5, 0, 2, false, false},  {"XP", 5, 1, 2, false, true},
    {"2003", 5, 2, 2, false, true},   {"VISTA", 6, 0, 2, true, true},   {"2008", 6, 0, 2, true, true},
    {"7", 6, 1, 2, true, true},       {"2008R2", 6, 1, 2, true, true},  {"8", 6, 2, 2, true, true},
    {"8.1", 6, 2, 2, true, true},     {"10", 6, 2, 2, true, true},      {"11", 6, 2, 2, true, true},
};

// Only ASCII A to Z are lowered. Other bytes pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// The input is upper-cased before the compare, so "vista" and "Vista" both match "VISTA". An
// unknown name gives nullptr.
const WindowsVersion* FindVersion(const std::string& name) {
  for (const WindowsVersion& version : kWindowsVersions) {
    if (ToUpper(name) == version.name) return &version;
  }
  return nullptr;
}

// "ROOT\KEY*?NAME*?DATA"; DATA "dword:N" makes a REG_DWORD, "expand:TEXT" a
// REG_EXPAND_SZ, anything else a REG_SZ.
std::optional<ExistingRegistryValue> ParseRegistryValue(const std::string& text) {
  // Only the first two separators split the text, so any later "*?" stays part of DATA. For a text
  // whose fields are P, N and dword:0x10, the name is N and the value is DWORD 16.
  const size_t first = text.find(kFieldSeparator);
  const size_t second = first == std::string::npos ? first : text.find(kFieldSeparator, first + 2);
  if (second == std::string::npos) return std::nullopt;
  const std::string path = text.substr(0, first);
  const RegistryPath where = SplitRegistryPath(path);
  // An unknown root or an empty key path rejects the whole value.
  if (!where.root.known || where.key.empty()) return std::nullopt;
  ExistingRegistryValue result;
  result.root = where.root.root;
  result.key = where.key;
  result.name = text.substr(first + 2, second - first - 2);
  const std::string data = text.substr(second + 2);
  if (ToUpper(data.substr(0, 6)) == "DWORD:") {
    try {
      size_t used = 0;
      // Base 0 accepts decimal, 0x hex and leading-zero octal. used must cover every character
      // after "dword:", so "12abc" is rejected.
      const unsigned long number = std::stoul(data.substr(6), &used, 0);
      if (used != data.size() - 6 || number > 0xFFFFFFFFul) return std::nullopt;
      result.value.type = RegType::Dword;
      result.value.dword = static_cast<uint32_t>(number);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else if (ToUpper(data.substr(0, 7)) == "EXPAND:") {
    result.value.type = RegType::ExpandString;
    result.value.text = data.substr(7);
  } else {
    result.value.type = RegType::String;
    result.value.text = data;
  }
  return result;
}

}  // namespace

// With Windows 7, 64-bit, admin, language 1033 and online, this gives "Windows 7, 64-bit,
// administrator, language 1033, online". The file and registry counts are added only when they are
// non-zero.
std::string Machine::Describe() const {
  std::string text = "Windows " + windows + (is64Bit ? ", 64-bit" : ", 32-bit");
  text += admin ? ", administrator" : ", no administrator rights";
  text += ", language " + std::to_string(language);
  text += online ? ", online" : ", offline";
  if (!files.empty()) text += ", " + std::to_string(files.size()) + " file(s) given";
  if (!registry.empty()) text += ", " + std::to_string(registry.size()) + " registry value(s) given";
  return text;
}

// These options need a value after '='. Every other option name is a bare flag.
bool TakesValue(const std::string& name) {
  return name == "windows" || name == "language" || name == "file" || name == "registry" || name == "machine";
}

// Returns the error text, or nullopt when the option was applied. The options are applied in
// order, so later ones override earlier ones.
std::optional<std::string> ApplyOption(Machine& machine, const std::string& name, const std::string& value) {
  if (name == "windows") {
    const WindowsVersion* version = FindVersion(value);
    if (!version) return "unknown Windows version: " + value + " (95, 98, ME, NT4, 2000, XP, 2003, Vista, 7, 8, 8.1, 10, 11)";
    // The value is kept as typed. Later lookups still find it, because FindVersion ignores case.
    machine.windows = value;
    // Picking a version with no 64-bit edition turns 64-bit off. So "--64bit --windows 98" ends up
    // 32-bit, while "--windows 98 --64bit" is an error.
    if (!version->can64) machine.is64Bit = false;
  } else if (name == "64bit") {
    // Here machine.windows must already name a listed version, because the lookup result is used
    // without a check.
    if (!FindVersion(machine.windows)->can64) return "Windows " + machine.windows + " has no 64-bit edition";
    machine.is64Bit = true;
  } else if (name == "32bit") {
    machine.is64Bit = false;
  } else if (name == "online") {
    machine.online = true;
  } else if (name == "offline") {
    machine.online = false;
  } else if (name == "admin") {
    machine.admin = true;
  } else if (name == "no-admin") {
    machine.admin = false;
  } else if (name == "language") {
    try {
      size_t used = 0;
      const unsigned long id = std::stoul(value, &used, 0);
      // The id must fit 1 to 0xFFFF. "0x0407" parses to 1031, the same as "1031".
      if (used != value.size() || id == 0 || id > 0xFFFF) throw std::invalid_argument(value);
      machine.language = static_cast<uint16_t>(id);
    } catch (const std::exception&) {
      return "a language is a Windows language id such as 1031 or 0x0407: " + value;
    }
  } else if (name == "file") {
    // "C:\a.txt=hello" gives the path C:\a.txt with the contents hello. Without '=', substr(0,
    // npos) takes the whole value as the path and the contents are empty.
    const size_t equals = value.find('=');
    const std::string path = value.substr(0, equals);
    // The path check only requires at least three characters with ':' second. It does not look at
    // the rest of the path.
    if (path.size() < 3 || path[1] != ':') return "a file is a full Windows path, optionally =CONTENT: " + value;
    machine.files.emplace_back(path, equals == std::string::npos ? "" : value.substr(equals + 1));
  } else if (name == "registry") {
    const auto parsed = ParseRegistryValue(value);
    if (!parsed) return "a registry value is ROOT\\KEY*?NAME*?DATA (DATA dword:N for a number): " + value;
    machine.registry.push_back(*parsed);
  } else if (name == "machine") {
    return ReadMachineFile(machine, value);
  } else {
    return "unknown option --" + name;
  }
  return std::nullopt;
}

// Line numbers count from 1, and the first bad line stops the read with a "path:number: " prefix.
// Options applied before that line stay applied.
std::optional<std::string> ReadMachineFile(Machine& machine, const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return "cannot read the machine file " + hostPath;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Drops the \r of a CRLF line ending, so Windows-edited files read the same as others.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    const size_t equals = trimmed.find('=');
    // Option names are lowered so they match in any case. Values are only trimmed.
    const std::string name = Lower(Trim(trimmed.substr(0, equals)));
    const std::string value = equals == std::string::npos ? "" : Trim(trimmed.substr(equals + 1));
    // A machine file may not name another machine file. Since ApplyOption reads "machine" through
    // this function, a file naming itself would otherwise recurse without end.
    if (name == "machine") return hostPath + ":" + std::to_string(number) + ": a machine file cannot name another";
    // The two cases are a value option written without '=' (for example "language") and a flag
    // written with one (for example "admin=1"). Both are rejected, with a message saying which
    // rule was broken.
    if (TakesValue(name) == (equals == std::string::npos)) {
      return hostPath + ":" + std::to_string(number) + ": " + (TakesValue(name) ? "needs a value: " : "takes no value: ") + name;
    }
    if (auto error = ApplyOption(machine, name, value)) return hostPath + ":" + std::to_string(number) + ": " + *error;
  }
  return std::nullopt;
}

// machine.windows must name a listed version, because the lookup below is dereferenced without a
// check.
void Prepare(fake::FakePlatform& fake, const Machine& machine) {
  fake::FakeSystem& system = fake.system();
  fake::FakeRegistry& registry = fake.registry();
  const WindowsVersion& version = *FindVersion(machine.windows);

  // Folders by the layout of that Windows.
  const std::string profiles = version.profilesUnderUsers ? "C:\\Users" : "C:\\Documents and Settings";
  const std::string profile = profiles + "\\Test";
  const std::string allUsers = version.profilesUnderUsers ? "C:\\ProgramData" : profiles + "\\All Users";
  const std::string publicFolder = version.profilesUnderUsers ? "C:\\Users\\Public" : allUsers;
  const std::string roaming = version.profilesUnderUsers ? profile + "\\AppData\\Roaming" : profile + "\\Application Data";
  const std::string local =
      version.profilesUnderUsers ? profile + "\\AppData\\Local" : profile + "\\Local Settings\\Application Data";
  const std::string startMenu =
      version.profilesUnderUsers ? roaming + "\\Microsoft\\Windows\\Start Menu" : profile + "\\Start Menu";
  const std::string commonStartMenu =
      version.profilesUnderUsers ? allUsers + "\\Microsoft\\Windows\\Start Menu" : allUsers + "\\Start Menu";
  // On a 64-bit machine the setup's own program folder is the (x86) one. That is the folder the
  // environment, the special folders and the 32-bit registry view get.
  const std::string programFiles = machine.is64Bit ? "C:\\Program Files (x86)" : "C:\\Program Files";
  const std::string temp = version.profilesUnderUsers ? local + "\\Temp" : profile + "\\Local Settings\\Temp";

  system.tempPath = temp + "\\";
  system.environment["TEMP"] = temp;
  system.environment["TMP"] = temp;
  system.environment["USERPROFILE"] = profile;
  system.environment["APPDATA"] = roaming;
  system.environment["LOCALAPPDATA"] = local;
  system.environment["ProgramFiles"] = programFiles;
  system.environment["CommonProgramFiles"] = programFiles + "\\Common Files";
  system.environment["ProgramData"] = allUsers;
  // Each numbered special folder is mapped to its path in this version's profile layout.
  system.specialFolders = {
      {0, profile + "\\Desktop"},           {2, startMenu + "\\Programs"},
      {5, profile + (version.profilesUnderUsers ? "\\Documents" : "\\My Documents")},
      {6, profile + "\\Favorites"},         {7, startMenu + "\\Programs\\Startup"},
      {9, version.profilesUnderUsers ? roaming + "\\Microsoft\\Windows\\SendTo" : profile + "\\SendTo"},
      {11, startMenu},                      {16, profile + "\\Desktop"},
      {20, "C:\\Windows\\Fonts"},           {21, version.profilesUnderUsers ? roaming + "\\Microsoft\\Windows\\Templates" : profile + "\\Templates"},
      {22, commonStartMenu},                {23, commonStartMenu + "\\Programs"},
      {24, commonStartMenu + "\\Programs\\Startup"},
      {25, publicFolder + "\\Desktop"},     {26, roaming},
      {28, local},                          {31, publicFolder + "\\Favorites"},
      {35, allUsers},                       {36, "C:\\Windows"},
      {37, "C:\\Windows\\system32"},        {38, programFiles},
      {40, profile},                        {43, programFiles + "\\Common Files"},
      {46, publicFolder + "\\Documents"},
  };
  fake.CreateStandardFolders();
  fake.files().MakeFolders(programFiles);

  registry.wow64 = machine.is64Bit;
  // The 32-bit view first, then the 64-bit one: on a 32-bit Windows both are one.
  for (const bool view64 : {false, true}) {
    // A 32-bit machine has only one registry view, so the 64-bit pass is skipped.
    if (!machine.is64Bit && view64) break;
    // The 64-bit view names C:\Program Files. The 32-bit view names programFiles, which is the
    // (x86) folder on a 64-bit machine.
    const std::string ownFiles = view64 ? "C:\\Program Files" : programFiles;
    registry.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", ownFiles, view64);
    registry.PutString(RegRoot::LocalMachine, kCurrentVersion, "CommonFilesDir", ownFiles + "\\Common Files", view64);
    if (machine.is64Bit) {
      registry.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramW6432Dir", "C:\\Program Files", view64);
      registry.PutString(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir (x86)", "C:\\Program Files (x86)",
                         view64);
    }
    registry.PutString(RegRoot::LocalMachine, kMachineShellFolders, "Common AppData", allUsers, view64);
    registry.PutString(RegRoot::LocalMachine, kMachineShellFolders, "Common Documents", publicFolder + "\\Documents",
                       view64);
    registry.PutString(RegRoot::LocalMachine, kMachineShellFolders, "Common Templates",
                       allUsers + (version.profilesUnderUsers ? "\\Microsoft\\Windows\\Templates" : "\\Templates"),
                       view64);
    // The Add/Remove Programs list exists on every Windows.
    registry.Create(RegRoot::LocalMachine, std::string(kCurrentVersion) + kUninstallKey, view64);
  }
  registry.PutString(RegRoot::CurrentUser, kUserShellFolders, "Local Settings", version.profilesUnderUsers ? local : profile + "\\Local Settings");
  registry.PutString(RegRoot::CurrentUser, kUserShellFolders, "Local AppData", local);
  registry.PutString(RegRoot::CurrentUser, kUserShellFolders, "AppData", roaming);
  registry.PutString(RegRoot::CurrentUser, kUserShellFolders, "My Pictures",
                     profile + (version.profilesUnderUsers ? "\\Pictures" : "\\My Documents\\My Pictures"));
  registry.PutString(RegRoot::CurrentUser, kUserShellFolders, "My Music",
                     profile + (version.profilesUnderUsers ? "\\Music" : "\\My Documents\\My Music"));
  // The per-user uninstall key is created in the 32-bit view only.
  registry.Create(RegRoot::CurrentUser, std::string(kUserCurrentVersion) + kUninstallKey, false);
  // The system environment every Windows has.
  RegValue path;
  path.type = RegType::ExpandString;
  path.text = version.profilesUnderUsers ? "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"
                                         : "%SystemRoot%\\system32;%SystemRoot%";
  registry.Put(RegRoot::LocalMachine, kSystemEnvironment, "Path", path, false);
  registry.PutString(RegRoot::LocalMachine, kSystemEnvironment, "windir", "C:\\Windows", false);
  registry.PutString(RegRoot::LocalMachine, kSystemEnvironment, "OS", "Windows_NT", false);
  // The user's desktop settings, without a picture.
  registry.PutString(RegRoot::CurrentUser, "Control Panel\\Desktop", "Wallpaper", "", false);

  // Versions after 8 come from table entries that report 6.2, so "10" answers 6.2 here.
  system.version = OsVersion{version.major, version.minor, version.platformId};
  system.isWow64 = machine.is64Bit;
  system.internetReachable = machine.online;
  system.isAdmin = machine.admin;
  // Without admin rights, writes to the machine part of the registry are refused.
  registry.machineWritesDenied = !machine.admin;
  system.langId = machine.language;

  // The given files and registry values are written after the prepared layout.
  for (const auto& [path, contents] : machine.files) fake.files().PutFile(path, contents);
  for (const ExistingRegistryValue& existing : machine.registry) {
    registry.Put(existing.root, existing.key, existing.name, existing.value, false);
    // On a 64-bit machine each given value goes into both registry views, so a lookup through
    // either view finds it.
    if (machine.is64Bit) registry.Put(existing.root, existing.key, existing.name, existing.value, true);
  }
}

}  // namespace kw::dryrun
