/*
 * Expands placeholders in script text: ExpandPlaceholders replaces the script variables first,
 * then each built-in placeholder in the table's order, then one "<%NAME%>" environment reference,
 * then "<#>". ReadVariables evaluates the [Variables] records in file order and stores each as
 * "name?value" in variablesList; each default and key path is itself expanded, so a record can use
 * the variables read before it. A resolver in the table reads the registry, a shell folder, a
 * [Setup] key, a form control or the open language file. A resolver that returns nullopt or throws
 * leaves its placeholder text unchanged. Shell folder resolvers first destroy any look-up that
 * StartProgramsMenuLookUp left running, which waits for it.
 */
#include "script/placeholders.h"

#include <exception>
#include <functional>

#include "script/records.h"
#include "platform/registry_paths.h"
#include "script/setup_keys.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kMachineShellFoldersKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Appended to the user's AppData shell folder value to form <QuickLaunch>.
constexpr const char* kQuickLaunchTail = "\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr const char* kVariablesSection = "Variables";
// Replaced as the last step of both ExpandPlaceholders and FormatText, so a marker that arrives
// through a placeholder value also becomes a line break.
constexpr const char* kLineBreakMarker = "<#>";
constexpr const char* kLineBreak = "\r\n";
// Compared with the upper-cased type field of a [Variables] record; any other type reads the
// stored value as a DWORD.
constexpr const char* kStringType = "STRING";

// Shell folder ids (CSIDL values).
enum Csidl : int {
  kCsidlDesktop = 0,
  kCsidlPrograms = 2,
  kCsidlPersonal = 5,
  kCsidlFavorites = 6,
  kCsidlStartup = 7,
  kCsidlSendTo = 9,
  kCsidlStartMenu = 11,
  kCsidlFonts = 20,
  kCsidlTemplates = 21,
  kCsidlCommonStartMenu = 22,
  kCsidlCommonPrograms = 23,
  kCsidlCommonStartup = 24,
  kCsidlCommonDesktop = 25,
  kCsidlAppData = 26,
  kCsidlLocalAppData = 28,
  kCsidlCommonFavorites = 31,
};

// A text value of a registry key opened read-only (in the 64-bit view for a
// 64-bit setup): empty when the key or the value is missing, nullopt when
// the value is there but not text (the read fails, the placeholder stays).
std::optional<std::string> RegText(TForm1& form, RegRoot root, const char* path, const char* name) {
  auto key = form.os.registry.Open(root, path, false, form.state.x64);
  if (!key) return std::string();
  const std::optional<RegValue> value = key->Query(name);
  if (!value) return std::string();
  if (value->type != RegType::String && value->type != RegType::ExpandString) return std::nullopt;
  return value->text;
}

// Only tests whether the value exists: a value of any type counts, whereas RegText also requires a
// text type.
bool RegValueExists(TForm1& form, RegRoot root, const char* path, const char* name) {
  auto key = form.os.registry.Open(root, path, false, form.state.x64);
  return key && key->Query(name).has_value();
}

// The first value that exists, else the second.
std::optional<std::string> RegTextOr(TForm1& form, RegRoot root, const char* path, const char* first,
                                     const char* second) {
  // With both values present the first wins; when neither exists RegText reads the missing second
  // value and yields an empty string.
  return RegText(form, root, path, RegValueExists(form, root, path, first) ? first : second);
}

// A failed look-up gives an empty string, not nullopt, so the placeholder is replaced by nothing.
std::string ShellFolder(TForm1& form, int csidl) {
  // Resetting destroys the background ShellFolderLookUp, and its destructor calls Wait; when no
  // look-up is pending the reset does nothing.
  form.state.shellFolderLookUp.reset();  // waits for a look-up beside
  return form.os.system.SpecialFolder(csidl).value_or("");
}

// UserMenu defaults to 1, so a script without that key uses the all-users menu.
bool AllUsersMenu(const IniDocument& script) { return ReadSetup(script, setup_key::UserMenu) == 1; }

// One shell folder looked up on a thread of its own; destroying it waits.
// The system keeps what it found for the next look-up of that folder.
class ShellFolderLookUp final : public ITask, private IWork {
 public:
  // Run reads system_ and csidl_, so both are set in the initializer list before RunBeside hands
  // *this to the other thread.
  ShellFolderLookUp(ISystem& system, int csidl) : system_(system), csidl_(csidl) { task_ = system.RunBeside(*this); }
  ~ShellFolderLookUp() override { Wait(); }
  void Wait() override { task_.reset(); }

 private:
  // The folder found is discarded here; only the system's kept result is used, by the next
  // ShellFolder call for that id.
  void Run() override { system_.SpecialFolder(csidl_); }

  ISystem& system_;
  const int csidl_;
  std::unique_ptr<ITask> task_;
};

// The folder that holds a resolved folder value, or empty.
std::string ParentOf(const std::string& folder) {
  // An empty input stays empty, so a failed shell look-up does not turn into a parent folder.
  if (folder.empty()) return "";
  return WithoutTrailingBackslash(FolderOf(WithoutTrailingBackslash(folder)));
}

// Keeps the last two digits, padded with zeros: 3 gives "03", 12 gives "12".
std::string TwoDigits(int value) { return ZeroPadded(value % 100, 2); }

using Value = std::optional<std::string>;
using Resolver = std::function<Value(TForm1&)>;

// A name is matched with letter case ignored; a resolver returning nullopt leaves the placeholder
// in the text.
struct Placeholder {
  const char* name;
  Resolver resolve;
};

// Each factory captures its arguments by value in a lambda, so every table entry reads its source
// afresh at each expansion.
Resolver Shell(int csidl) {
  return [csidl](TForm1& f) -> Value { return ShellFolder(f, csidl); };
}
Resolver Reg(RegRoot root, const char* path, const char* name) {
  return [=](TForm1& f) { return RegText(f, root, path, name); };
}
Resolver RegOr(RegRoot root, const char* path, const char* first, const char* second) {
  return [=](TForm1& f) { return RegTextOr(f, root, path, first, second); };
}
Resolver Script(TextKey key) {
  return [key](TForm1& f) -> Value { return ReadSetup(f.state.setupScript, key); };
}
// A pointer to member lets one factory serve Edit1, EUser, ECompany and ECustomInfo, reading the
// text the control holds at that moment.
Resolver ControlText(Control TForm1::*control) {
  return [control](TForm1& f) -> Value { return (f.*control).Text(); };
}
// Language values exist only while a language file is open.
Resolver LanguageInfo(const char* key) {
  return [key](TForm1& f) -> Value {
    if (!f.state.languageFile.IsOpen()) return std::nullopt;
    return f.state.languageFile.ReadString("Info", key);
  };
}

constexpr RegRoot kUser = RegRoot::CurrentUser;
constexpr RegRoot kMachine = RegRoot::LocalMachine;

Value ProgramGroup(TForm1& f) {
  // Resolves the Programs menu placeholder through the table, so it already has no trailing
  // backslash before the group name from ComboBox1 is appended.
  const Value menu = ResolvePlaceholder(f, ProgramsMenuPlaceholder(f.state.setupScript));
  if (!menu) return std::nullopt;
  return *menu + "\\" + f.ComboBox1.Text();
}

Value QuickLaunch(TForm1& f) {
  // The value is read before its existence is tested: a non-text AppData gives nullopt, while a
  // missing one gives an empty result rather than a bare Quick Launch tail.
  const Value appData = RegText(f, kUser, kShellFoldersKey, "AppData");
  if (!appData) return std::nullopt;
  if (!RegValueExists(f, kUser, kShellFoldersKey, "AppData")) return std::string();
  return *appData + kQuickLaunchTail;
}

// The selected language's name; nothing selected is an empty name.
Value Language(TForm1& f) {
  if (!f.state.languageFile.IsOpen()) return std::nullopt;
  const int index = f.ComboLng.ItemIndex();
  const std::vector<std::string>& items = f.ComboLng.Items();
  // An ItemIndex of -1 or one past the list gives an empty name rather than nullopt.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return std::string();
  return items[static_cast<size_t>(index)];
}

Value InstallDrive(TForm1& f) {
  const std::string& folder = f.Edit1.Text();
  // "D:\Apps\X" gives "D:"; an empty Edit1 gives "C:"; text with no backslash at all, such as
  // "D:", gives an empty drive.
  if (folder.empty()) return std::string("C:");
  const size_t slash = folder.find('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

Value UserProfileName(TForm1& f) {
  // ResolvePlaceholder has already stripped the trailing backslash, so FileNameOf sees the profile
  // folder's own name rather than an empty tail.
  const Value profile = ResolvePlaceholder(f, "<UserProfile>");
  if (!profile) return std::nullopt;
  return FileNameOf(*profile);
}

Value FormatDate(TForm1& f) {
  const LocalDateTime now = f.os.system.Now();
  // The year is not padded; month 3 and day 7 give the year followed by "0307".
  return std::to_string(now.year) + TwoDigits(now.month) + TwoDigits(now.day);
}

// Every built-in placeholder in the order of expansion: a value holding a
// later placeholder is expanded in turn, an earlier one stays as written.
const std::vector<Placeholder>& Table() {
  // Order matters: if Edit1 holds "<AppName>", expanding <InstallDir> inserts it and the later
  // <AppName> entry then replaces it, but an inserted "<ProgramFiles>" stays because that entry
  // was already passed. <SystemDrive> takes the first two characters of the Windows folder, so
  // "C:\Windows" gives "C:".
  static const std::vector<Placeholder> table = {
      {"<ProgramFiles>", Reg(kMachine, kCurrentVersionKey, "ProgramFilesDir")},
      {"<CommonFiles>", Reg(kMachine, kCurrentVersionKey, "CommonFilesDir")},
      {"<WindowsDir>", [](TForm1& f) -> Value { return f.os.system.WindowsFolder(); }},
      {"<SystemDir>", [](TForm1& f) -> Value { return f.os.system.SystemFolder(); }},
      {"<TempDir>", [](TForm1& f) -> Value { return f.os.system.TempPath(); }},
      {"<FontsDir>", Shell(kCsidlFonts)},
      {"<MyDocuments>", Shell(kCsidlPersonal)},
      {"<SystemDrive>", [](TForm1& f) -> Value { return f.os.system.WindowsFolder().substr(0, 2); }},
      {"<CurrentDir>", [](TForm1& f) -> Value { return FolderOf(f.os.system.ModulePath()); }},
      {"<InstallDir>", ControlText(&TForm1::Edit1)},
      {"<SentTo>", Shell(kCsidlSendTo)},
      {"<Favorites>", Shell(kCsidlFavorites)},
      {"<CommonFavorites>", Shell(kCsidlCommonFavorites)},
      {"<Templates>", Shell(kCsidlTemplates)},
      {"<AppData>", Shell(kCsidlAppData)},
      {"<LocalSettings>", RegOr(kUser, kShellFoldersKey, "Local Settings", "Local AppData")},
      {"<UserProfile>", [](TForm1& f) -> Value { return ParentOf(ShellFolder(f, kCsidlDesktop)); }},
      {"<Desktop>", Shell(kCsidlDesktop)},
      {"<StartMenu>", Shell(kCsidlStartMenu)},
      {"<ProgramsMenu>", Shell(kCsidlPrograms)},
      {"<StartUp>", Shell(kCsidlStartup)},
      {"<CommonDesktop>", Shell(kCsidlCommonDesktop)},
      {"<CommonStartMenu>", Shell(kCsidlCommonStartMenu)},
      {"<CommonProgramsMenu>", Shell(kCsidlCommonPrograms)},
      {"<CommonStartUp>", Shell(kCsidlCommonStartup)},
      {"<ProgramGroup>", ProgramGroup},
      {"<QuickLaunch>", QuickLaunch},
      {"<AppName>", Script(setup_key::AppName)},
      {"<AppVersion>", Script(setup_key::AppVersion)},
      {"<CompanyName>", Script(setup_key::CompanyName)},
      {"<WebSite>", Script(setup_key::WebSite)},
      {"<SupportLink>", Script(setup_key::SupportLink)},
      {"<UserName>", ControlText(&TForm1::EUser)},
      {"<UserCompany>", ControlText(&TForm1::ECompany)},
      {"<Date>", [](TForm1& f) -> Value { return f.os.system.FormatShortDate(f.os.system.Now()); }},
      {"<LocalAppData>", Shell(kCsidlLocalAppData)},
      {"<CommonAppData>", Reg(kMachine, kMachineShellFoldersKey, "Common AppData")},
      {"<CommonMyDocuments>", [](TForm1& f) { return ResolvePlaceholder(f, "<CommonDocuments>"); }},
      {"<CommonTemplates>", Reg(kMachine, kMachineShellFoldersKey, "Common Templates")},
      {"<AllUserProfile>", [](TForm1& f) -> Value { return ParentOf(ShellFolder(f, kCsidlCommonDesktop)); }},
      {"<CustomUserInfo>", ControlText(&TForm1::ECustomInfo)},
      {"<Language>", Language},
      {"<Lng>", LanguageInfo("lng")},
      {"<LngID>", LanguageInfo("id")},
      {"<SetupTempDir>", [](TForm1& f) -> Value { return f.state.workDir; }},
      {"<SystemLngID>", [](TForm1& f) -> Value { return std::to_string(f.os.system.SystemDefaultLangId()); }},
      {"<BuildDate>", Script(setup_key::BuildDate)},
      {"<SetupExe>", [](TForm1& f) -> Value { return f.os.system.ModulePath(); }},
      {"<ProgramFiles64>", RegOr(kMachine, kCurrentVersionKey, "ProgramW6432Dir", "ProgramFilesDir")},
      {"<InstallDrive>", InstallDrive},
      {"<SystemDir64>", [](TForm1& f) -> Value { return f.os.system.SystemFolder(); }},
      {"<ProgramFiles86>", RegOr(kMachine, kCurrentVersionKey, "ProgramFilesDir (x86)", "ProgramFilesDir")},
      {"<UserProfileName>", UserProfileName},
      {"<GUID>", Script(setup_key::GUID)},
      {"<MyPictures>", Reg(kUser, kShellFoldersKey, "My Pictures")},
      {"<MyMusic>", Reg(kUser, kShellFoldersKey, "My Music")},
      {"<CommonPictures>", Reg(kMachine, kMachineShellFoldersKey, "CommonPictures")},
      {"<CommonMusic>", Reg(kMachine, kMachineShellFoldersKey, "CommonMusic")},
      {"<CommonDocuments>", Reg(kMachine, kMachineShellFoldersKey, "Common Documents")},
      {"<FormatDate>", FormatDate},
      {"<SetupFile>", [](TForm1& f) -> Value { return FileNameOf(f.os.system.ModulePath()); }},
  };
  return table;
}

}  // namespace

const char* ProgramsMenuPlaceholder(const IniDocument& script) {
  return AllUsersMenu(script) ? "<CommonProgramsMenu>" : "<ProgramsMenu>";
}

// Assigning the new look-up destroys any earlier one, whose destructor waits for its thread.
void StartProgramsMenuLookUp(TForm1& form) {
  const int csidl = AllUsersMenu(form.state.setupScript) ? kCsidlCommonPrograms : kCsidlPrograms;
  form.state.shellFolderLookUp = std::make_unique<ShellFolderLookUp>(form.os.system, csidl);
}

std::vector<std::string> BuiltInPlaceholderNames() {
  std::vector<std::string> names;
  for (const Placeholder& p : Table()) names.push_back(p.name);
  return names;
}

std::optional<std::string> ResolvePlaceholder(TForm1& form, const std::string& name) {
  for (const Placeholder& p : Table()) {
    // A linear scan; the first entry whose name matches, ignoring letter case, decides.
    if (!EqualsNoCase(name, p.name)) continue;
    try {
      const std::optional<std::string> value = p.resolve(form);
      if (!value) return std::nullopt;
      // Every value loses its trailing backslash, so "C:\Temp\" becomes "C:\Temp".
      return WithoutTrailingBackslash(*value);
    } catch (const std::exception&) {
      return std::nullopt;  // the placeholder stays in the text
    }
  }
  // A name that is not in the table is also nullopt.
  return std::nullopt;
}

std::string ExpandPlaceholders(TForm1& form, const std::string& text) {
  std::string t = text;
  // Entries are applied in list order, so a value that contains the name of a later variable is
  // expanded again by that later entry.
  for (const std::string& entry : form.state.variablesList) {
    const size_t mark = entry.find('?');
    const std::string name = entry.substr(0, mark);
    // The name is everything before the first '?'; an entry without '?' replaces its name with an
    // empty text.
    if (name.empty() || !ContainsNoCase(t, name)) continue;
    t = ReplaceAllNoCase(t, name, mark == std::string::npos ? "" : entry.substr(mark + 1));
  }
  for (const Placeholder& p : Table()) {
    // The containment test skips the resolver, with its registry or shell call, when the
    // placeholder is absent.
    if (!ContainsNoCase(t, p.name)) continue;
    if (const std::optional<std::string> value = ResolvePlaceholder(form, p.name)) {
      t = ReplaceAllNoCase(t, p.name, *value);
    }
  }
  // One environment reference per call: the first "<%NAME%>".
  if (const size_t open = t.find("<%"); open != std::string::npos) {
    // "<%TEMP%>\a;<%TEMP%>\b" has both references replaced, since the same reference is replaced
    // everywhere; in "<%A%><%B%>" only the first is replaced.
    if (const size_t close = t.find("%>", open + 2); close != std::string::npos) {
      const std::string name = t.substr(open + 2, close - open - 2);
      // An unset variable gives an empty replacement, so the reference is removed rather than
      // kept.
      const std::string value = form.os.system.EnvironmentVariable(name).value_or("");
      t = ReplaceAllNoCase(t, "<%" + name + "%>", value);
    }
  }
  return ReplaceAll(t, kLineBreakMarker, kLineBreak);
}

std::string FormatText(const std::string& templateText, const std::string& argument) {
  std::string t = templateText;
  // Only the first "%s" is replaced, and a template without one is returned unchanged apart from
  // the markers; a "<#>" inside the argument also becomes CR LF.
  if (const size_t p = t.find("%s"); p != std::string::npos) t.replace(p, 2, argument);
  return ReplaceAll(t, kLineBreakMarker, kLineBreak);
}

void ReadVariable(TForm1& form, const std::string& record) {
  // Fields are the variable name, registry key path, value name, type and default value.
  std::vector<std::string> fields = SplitRecord(record, kFieldSeparator);
  // SplitRecord loses an empty last field, so "v*?HKLM\k*?n*?STRING*?" arrives with four fields.
  if (fields.size() == 4) fields.emplace_back();  // an empty default was lost with the last separator
  // Records with any other field count add no variable.
  if (fields.size() != 5) return;

  // The default is expanded with the variables read so far, so it can use any earlier variable.
  std::string value = ExpandPlaceholders(form, fields[4]);
  const std::string keyText = ExpandPlaceholders(form, fields[1]);
  const std::string valueName = ExpandPlaceholders(form, fields[2]);
  const RegistryPath path = SplitRegistryPath(keyText);

  // The key is opened in the 64-bit view when the setup is 64-bit, as in RegText.
  if (auto key = form.os.registry.Open(path.root.root, path.key, false, form.state.x64)) {
    if (const std::optional<RegValue> stored = key->Query(valueName)) {
      // A value of the wrong type fails to read and keeps the default.
      if (ToUpper(fields[3]) == kStringType) {
        if (stored->type == RegType::String || stored->type == RegType::ExpandString) value = stored->text;
      } else if (stored->type == RegType::Dword) {
        // The DWORD is read as signed, so 0xFFFFFFFF becomes "-1".
        value = std::to_string(static_cast<int32_t>(stored->dword));
      }
    }
  }
  // Added even when the key or value is missing, carrying the default. When two records share a
  // name, the earlier entry replaces every occurrence first, so it wins.
  form.state.variablesList.push_back(fields[0] + "?" + value);
}

void ReadVariables(TForm1& form) {
  // File order lets a record's key path, value name or default use the variables of the records
  // above it.
  for (const std::string& record : ReadListRecords(form.state.setupScript, kVariablesSection)) {
    ReadVariable(form, record);
  }
}

}  // namespace kw
