/*
 * Reads the machine's registry to tell which runtimes are installed: .NET, Internet Explorer,
 * Acrobat Reader, Java, and SQL Server Compact and Express. The level functions return a number,
 * or -1 when nothing is found, and the version functions return text that VersionAtLeast compares
 * with what the script demands. Every read goes through OpenMachineKey under HKEY_LOCAL_MACHINE.
 * CutVersion and ParseDecimal reduce version text to its major number and first following digit,
 * so that text such as "11.0.08" becomes the number 11.0.
 */
#include "checks/runtime_detectors.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

namespace kw {

namespace {

constexpr const char* kDotNet10 = "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0";
constexpr const char* kDotNet11 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322";
constexpr const char* kDotNet20 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727";
constexpr const char* kDotNet30 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.0";
constexpr const char* kDotNet35 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";
constexpr const char* kDotNet35Client = "SOFTWARE\\Microsoft\\NET Framework Setup\\DotNetClient\\v3.5";
constexpr const char* kDotNet4Client = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client";
constexpr const char* kDotNet4Full = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
constexpr const char* kInternetExplorer = "SOFTWARE\\Microsoft\\Internet Explorer";
constexpr const char* kAcrobatReader = "SOFTWARE\\Adobe\\Acrobat Reader";
constexpr const char* kJavaRuntime = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
constexpr const char* kSqlCompact35 = "SOFTWARE\\Microsoft\\Microsoft SQL Server Compact Edition\\v3.5\\ENU";
constexpr const char* kSqlCompact40 = "SOFTWARE\\Microsoft\\Microsoft SQL Server Compact Edition\\v4.0\\ENU";
constexpr const char* kSql2005Tools =
    "SOFTWARE\\Microsoft\\Microsoft SQL "
    "Server\\90\\Tools\\ClientSetup\\CurrentVersion";
constexpr const char* kSqlExpress =
    "SOFTWARE\\Microsoft\\Microsoft SQL "
    "Server\\SQLEXPRESS\\MSSQLServer\\CurrentVersion";
constexpr const char* kSql2008 =
    "SOFTWARE\\Microsoft\\Microsoft SQL "
    "Server\\SQLSERVER2008\\MSSQLServer\\CurrentVersion";
constexpr const char* kSql2008Client =
    "SOFTWARE\\Microsoft\\Microsoft SQL Server 2008 "
    "Redist\\SQLNCLI10\\1033\\CurrentVersion";
constexpr const char* kSqlNativeClient10 =
    "SOFTWARE\\Microsoft\\Microsoft SQL Server Native Client "
    "10.0\\CurrentVersion";
constexpr const char* kSql2012 = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\110\\11.0";

// view64 picks the registry view; it is passed through to the registry as it stands.
std::unique_ptr<IRegKey> OpenMachineKey(TForm1& form, const char* path, bool view64) {
  return form.os.registry.Open(RegRoot::LocalMachine, path, false, view64);
}
// The view follows the setup: the 64-bit view only when the setup itself is 64-bit.
std::unique_ptr<IRegKey> OpenMachineKey(TForm1& form, const char* path) {
  return OpenMachineKey(form, path, form.state.x64);
}

// A text value; nullopt when the key or value is missing or not text.
std::optional<std::string> ReadText(TForm1& form, const char* path, const char* name) {
  auto key = OpenMachineKey(form, path);
  if (!key) return std::nullopt;
  const auto value = key->Query(name);
  if (!value || (value->type != RegType::String && value->type != RegType::ExpandString)) return std::nullopt;
  return value->text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// An integer value that must be 1: yes, no, or unreadable (a value of
// another type), which ends the .NET walk.
enum class Flag { Missing, Set, NotSet, Unreadable };
// Any DWORD other than 1, such as 0 or 2, is NotSet.
Flag ReadFlag(IRegKey& key, const char* name) {
  const auto value = key.Query(name);
  if (!value) return Flag::Missing;
  if (value->type != RegType::Dword) return Flag::Unreadable;
  return value->dword == 1 ? Flag::Set : Flag::NotSet;
}

// The part of a version that counts: up to the first character after the
// first "." (the first character when there is no ".").
std::string CutVersion(const std::string& text) {
  // For example, "11.0.08" gives "11.0", "1.6.0_20" gives "1.6", "9" gives "9" and an empty text
  // stays empty, so ParseDecimal then rejects it.
  const size_t dot = text.find('.');
  return dot == std::string::npos ? text.substr(0, 1) : text.substr(0, dot + 2);
}

// Decimal number text: optional blanks and sign, digits, optional "." and
// digits, optional exponent; nothing else.
std::optional<double> ParseDecimal(const std::string& text) {
  // ".5" and "5." are accepted, while "." alone and "1e" are rejected; only spaces are skipped at
  // the front, and blanks at the end make the text no number.
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  bool digits = i > digitsStart;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t fraction = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    digits = digits || i > fraction;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == exponent) return std::nullopt;
  }
  // Any text left over, as in "10.0 beta", makes the text no number.
  if (i != text.size()) return std::nullopt;
  // atof is the system C library's own conversion; strtod would link the
  // toolchain's (about 16 KB) into setup.exe. The text is checked above, so
  // both read the same number.
  return std::atof(text.c_str());
}

}  // namespace

// A worked case: the v1.0 policy key gives 0, then 1.1, 2.0, 3.0 and 3.5 give 1, 2, 3 and 4, and a
// 3.5 SP flag of 1 gives 6. The 3.5 client key turns that 6 into 5, and v4 can raise the level to
// 7, 8 or 9.
int GetDotNetLevel(TForm1& form) {
  int level = -1;
  if (OpenMachineKey(form, kDotNet10)) level = 0;
  // Each row may raise the level; "Install" counts only where it exists, and
  // a value of the wrong type ends the walk with what was found so far.
  struct Row {
    const char* key;
    int level;
    int onlyFrom;  // the level the row needs already, -2 for none
  };
  // 3.0 counts only when the level is exactly 2, and 3.5 only when it is exactly 3. With 2.0 and
  // 3.5 installed but no 3.0, the level stays at 2.
  for (const Row& row : {Row{kDotNet11, 1, -2}, Row{kDotNet20, 2, -2}, Row{kDotNet30, 3, 2}, Row{kDotNet35, 4, 3}}) {
    auto key = OpenMachineKey(form, row.key);
    if (!key) continue;
    const Flag install = ReadFlag(*key, "Install");
    if (install == Flag::Unreadable) return level;
    if (install == Flag::NotSet || (row.onlyFrom != -2 && level != row.onlyFrom)) continue;
    level = row.level;
    // 3.5 with service pack 1 jumps straight to 6; level 5 is set only by the client row below.
    if (row.level == 4) {
      const Flag sp = ReadFlag(*key, "SP");
      if (sp == Flag::Unreadable) return level;
      if (sp == Flag::Set) level = 6;
    }
  }
  if (auto key = OpenMachineKey(form, kDotNet35Client)) {
    const Flag install = ReadFlag(*key, "Install");
    if (install == Flag::Unreadable) return level;
    // A missing Install value counts as set here, and the row only lowers 6 to 5. Any other level
    // is left as it stands.
    if (install != Flag::NotSet && level == 6) level = 5;
  }
  for (const auto& [path, level40] : {std::pair{kDotNet4Client, 7}, std::pair{kDotNet4Full, 8}}) {
    auto key = OpenMachineKey(form, path);
    if (!key) continue;
    const Flag install = ReadFlag(*key, "Install");
    if (install == Flag::Unreadable) return level;
    if (install == Flag::NotSet) continue;
    const auto version = key->Query("Version");
    if (!version) continue;
    if (version->type != RegType::String && version->type != RegType::ExpandString) return level;
    // Only the first three characters count. "4.5.51209" gives 9 under either key, and "4.0.30319"
    // gives 7 for Client or 8 for Full. Other texts, such as "4.6", leave the level unchanged. The
    // Full key comes second, so its result replaces the Client key's.
    const std::string major = version->text.substr(0, 3);
    if (major == "4.0") level = level40;
    if (major == "4.5") level = 9;
  }
  return level;
}

// An empty answer never meets a demand, because VersionAtLeast cannot parse it.
std::string GetIEVersion(TForm1& form) { return ReadText(form, kInternetExplorer, "Version").value_or(""); }

std::string GetAcrobatReaderVersion(TForm1& form) {
  double best = 0;
  std::string answer = "0.0";
  // Acrobat Reader registers itself in the 32-bit view only.
  auto key = OpenMachineKey(form, kAcrobatReader, false);
  if (!key) return answer;
  // Subkeys whose names are numbers, such as "10.0" and "11.0", compete, and the highest wins;
  // names that are not numbers are skipped. "0.0" is the answer when no name parses above 0.
  for (const std::string& name : key->SubKeyNames()) {
    const std::optional<double> number = ParseDecimal(name);
    if (!number || *number <= best) continue;
    best = *number;
    answer = CutVersion(name);
  }
  return answer;
}

std::string GetJavaVersion(TForm1& form) {
  double best = 0;
  std::string answer = "0.0";
  auto key = OpenMachineKey(form, kJavaRuntime);
  if (!key) return answer;
  for (const std::string& name : key->SubKeyNames()) {
    // Only names with a one-digit major and a "." in second place count, such as "1.6" or
    // "1.6.0_20". Their first three characters, "1.6", are both compared and returned.
    if (name.size() <= 2 || name[1] != '.') continue;
    const std::string major = name.substr(0, 3);
    const std::optional<double> number = ParseDecimal(major);
    if (!number || *number <= best) continue;
    best = *number;
    answer = major;
  }
  return answer;
}

// Each later test can override an earlier one. A 4.0 runtime gives 3 whatever 3.5 holds, and a
// service pack text starting with "2" gives 2 even without a 3.5 version value.
int GetSqlCompactLevel(TForm1& form) {
  int level = -1;
  const auto version35 = ReadText(form, kSqlCompact35, "DesktopRuntimeVersion");
  if (version35 && StartsWith(*version35, "3.5")) level = 0;
  const auto servicePack = ReadText(form, kSqlCompact35, "DesktopRuntimeServicePackLevel");
  if (servicePack && StartsWith(*servicePack, "1")) level = 1;
  if (servicePack && StartsWith(*servicePack, "2")) level = 2;
  const auto version40 = ReadText(form, kSqlCompact40, "DesktopRuntimeVersion");
  if (version40 && StartsWith(*version40, "4.0")) level = 3;
  return level;
}

int GetSqlExpressLevel(TForm1& form) {
  // Tested in this order; the last match wins, not the highest.
  struct Row {
    const char* key;
    const char* value;
    const char* equals;
    int level;
  };
  // Values must equal the text exactly, so "9.00.3042.00" matches no row. With Tools at
  // "9.00.3042" and SQLEXPRESS at "10.0", the level goes from 2 to 5. With Tools at "9.0.5000" and
  // SQLEXPRESS at "9.00.2047", it drops from 4 to 1.
  static constexpr Row kRows[] = {
      {kSql2005Tools, "CurrentVersion", "9.0", 0},       {kSql2005Tools, "CurrentVersion", "9.00.2047", 1},
      {kSql2005Tools, "CurrentVersion", "9.00.3042", 2}, {kSql2005Tools, "CurrentVersion", "9.00.4035", 3},
      {kSql2005Tools, "CurrentVersion", "9.0.5000", 4},  {kSqlExpress, "CurrentVersion", "10.0", 5},
      {kSqlExpress, "CurrentVersion", "9.00.2047", 1},   {kSqlExpress, "CurrentVersion", "9.00.3042", 2},
      {kSqlExpress, "CurrentVersion", "9.00.4035", 3},   {kSqlExpress, "CurrentVersion", "9.0.5000", 4},
      {kSql2008, "CurrentVersion", "10.0", 5},           {kSql2008Client, "Version", "10.1", 6},
      {kSqlNativeClient10, "Version", "10.1", 6},        {kSql2008Client, "Version", "10.50", 7},
      {kSqlNativeClient10, "Version", "10.50", 7},
  };
  int level = -1;
  for (const Row& row : kRows) {
    const auto text = ReadText(form, row.key, row.value);
    if (text && *text == row.equals) level = row.level;
  }
  // The presence of the 2012 key alone gives 8, whatever the rows found.
  if (OpenMachineKey(form, kSql2012)) level = 8;
  return level;
}

// Both sides are cut before comparing. "11.0.08" against "XI (11.0)" compares 11.0 with 11.0 and
// passes. "10.15" against "10.2" compares 10.1 with 10.2 and fails. Text that cannot be parsed on
// either side fails.
bool VersionAtLeast(const std::string& installed, const std::string& required) {
  std::string wanted = required;
  // The names Acrobat Reader X and XI are written with their numbers.
  if (wanted == "X (10.0)") wanted = "10.0";
  if (wanted == "XI (11.0)") wanted = "11.0";
  const std::optional<double> have = ParseDecimal(CutVersion(installed));
  const std::optional<double> need = ParseDecimal(CutVersion(wanted));
  return have && need && *have >= *need;
}

}  // namespace kw
