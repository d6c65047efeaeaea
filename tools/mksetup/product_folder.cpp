/*
 * Turns a product folder into a PackageInput: the engine bytes, the setup script (checked for
 * layout, with each [Files] record checked against its payload file under files/), and every
 * regular file at the folder's top level as a configuration entry. ReadProductFolder drives this,
 * using PayloadSource to map a target to its file and ReadEntry to load it with a DOS time and
 * attributes. It collects every record problem before it fails. AddDefaultUninstaller can insert a
 * stock KWUninstall.exe among the configuration files in name order. IncompleteProductProblems and
 * ProductFolderWarnings inspect a finished input and its script without changing them.
 */
#include "mksetup/product_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>

#include "mksetup/file_records.h"
#include "mksetup/script_text.h"
#include "platform/platform.h"
#include "platform/stored_names.h"
#include "platform/ini_document.h"
#include "base/text_util.h"
#include "engine/package.h"

namespace kw::pack {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "kwsetup.ini";
constexpr const char* kPayloadFolder = "files";
constexpr const char* kInstallDir = "<INSTALLDIR>";
constexpr const char* kUninstallerName = "KWUninstall.exe";

// Uppercases both sides and compares only the last tail.size() characters, so "enkw.LNG" ends with
// "kw.lng". A string shorter than the tail never matches.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && ToUpper(s.substr(s.size() - tail.size())) == ToUpper(tail);
}

std::string Describe(const fs::path& p) { return "\"" + p.string() + "\""; }

// Returns nullopt for anything but a regular file. It also does so when the size cannot be taken,
// the file cannot be opened, fewer bytes arrive than the size promised, or bytes remain after them
// because the file is now longer than its size said.
std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // One read of the whole file: payloads run to hundreds of MB.
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<uintmax_t>(in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof()) {
    return std::nullopt;
  }
  return bytes;
}

// Files from this size on are mapped rather than read: no zeroed buffer, no
// copy. Smaller ones are read, which costs less than a mapping of their own.
constexpr off_t kMapFrom = 1 << 20;

// The file as a cabinet entry: its bytes, its time, archive (+ read-only).
std::optional<CabEntry> ReadEntry(const fs::path& path, const std::string& storedName) {
  // One stat call gives the size that chooses mapping or reading, plus the modification time and
  // the owner-write bit used below.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  std::optional<FileBytes> bytes;
  if (info.st_size >= kMapFrom) {
    bytes = FileBytes::Map(path);
  } else if (std::optional<std::vector<uint8_t>> read = ReadBytes(path)) {
    bytes = FileBytes(std::move(*read));
  }
  if (!bytes) return std::nullopt;
  CabEntry entry;
  entry.storedName = storedName;
  entry.data = std::move(*bytes);
  ToDosDateTime(info.st_mtime, entry.dosDate, entry.dosTime);
  // Every entry carries the archive attribute, and read-only is added only when the owner lacks
  // write permission: mode 0444 gives archive plus read-only, while 0644 gives archive alone.
  entry.attributes = static_cast<uint16_t>(kAttrArchive | ((info.st_mode & S_IWUSR) ? 0u : uint32_t{kAttrReadOnly}));
  return entry;
}

// Fields as the engine counts them: a last empty field is lost.
size_t EngineFieldCount(const std::vector<std::string>& fields) {
  // SplitFields keeps a trailing empty field, so "t?0?1?" splits into four fields but counts as
  // three here, as the engine sees it.
  return !fields.empty() && fields.back().empty() ? fields.size() - 1 : fields.size();
}

}  // namespace

// The "\" must come right after the first ">". "<InstallDir>" in any case maps to the payload
// folder itself, and any other placeholder becomes a folder of that literal name:
// "<InstallDir>\bin\a.dll" gives files/bin/a.dll, and "<Fonts>\x.ttf" gives files/<Fonts>/x.ttf.
std::optional<fs::path> PayloadSource(const std::string& target) {
  if (target.empty() || target[0] != '<') return std::nullopt;
  const size_t close = target.find('>');
  if (close == std::string::npos || close + 1 >= target.size() || target[close + 1] != '\\') return std::nullopt;
  const std::string placeholder = target.substr(0, close + 1);
  fs::path source = kPayloadFolder;
  if (ToUpper(placeholder) != kInstallDir) source /= placeholder;
  size_t start = close + 2;
  // The bound includes size(), so a target ending in "\" yields one last empty part and is
  // refused, as is a target with two backslashes in a row.
  while (start <= target.size()) {
    const size_t slash = target.find('\\', start);
    const std::string part = target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Each part names one folder or file below the payload folder: no "/"
    // (a folder, or a root, on the packing system), no drive, no device.
    if (part.empty() || part == "." || part == ".." || part.find_first_of("/:") != std::string::npos ||
        IsReservedDeviceName(part)) {
      return std::nullopt;
    }
    source /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return source;
}

// Uses the DOS layout: years since 1980 in bits 9-15, month in 5-8, day in 0-4, and hour in 11-15,
// minute in 5-10, seconds halved in 0-4. Times before 1980 or past 2107 are clamped to the ends of
// that range, so the 7-bit year never wraps.
void ToDosDateTime(std::time_t mtime, uint16_t& dosDate, uint16_t& dosTime) {
  std::tm utc{};
  gmtime_r(&mtime, &utc);
  if (utc.tm_year < 80) {
    dosDate = (1 << 5) | 1;  // 1980-01-01 00:00:00
    dosTime = 0;
    return;
  }
  if (utc.tm_year > 80 + 127) {  // the last DOS time, 2107-12-31 23:59:58
    dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    dosTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  dosDate = static_cast<uint16_t>(((utc.tm_year - 80) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
  // Halving drops odd seconds: 13:45:07 packs as (13<<11)|(45<<5)|3 and reads back as 13:45:06.
  dosTime = static_cast<uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
}

// A missing folder, engine, script or a script layout problem fails at once. Record problems are
// gathered and reported together, and a configuration file that cannot be listed or read fails at
// once again.
std::optional<PackageInput> ReadProductFolder(const fs::path& productDir, const fs::path& engine, std::string* error) {
  auto fail = [&](const std::string& text) -> std::optional<PackageInput> {
    if (error) *error = text;
    return std::nullopt;
  };
  std::error_code ec;
  if (!fs::is_directory(productDir, ec)) return fail("product folder " + Describe(productDir) + " not found");

  PackageInput input;
  std::optional<std::vector<uint8_t>> engineBytes = ReadBytes(engine);
  if (!engineBytes) return fail("cannot read the engine " + Describe(engine));
  input.engine = std::move(*engineBytes);

  const fs::path scriptPath = productDir / kScriptName;
  const std::optional<std::vector<uint8_t>> scriptBytes = ReadBytes(scriptPath);
  if (!scriptBytes) return fail("cannot read the setup script " + Describe(scriptPath));
  ScriptText script(std::string(scriptBytes->begin(), scriptBytes->end()));
  if (const std::optional<std::string> problem = ScriptLayoutProblem(script)) {
    return fail(Describe(scriptPath) + ": " + *problem);
  }

  // Every problem of the records is reported, one line each, before giving up.
  std::vector<std::string> problems;
  const std::string scriptName = scriptPath.string();
  // ExpandFilesRecords appends its own problems to the same list, so they come out together with
  // those found in this loop.
  for (const FilesRecord& record : ExpandFilesRecords(script, productDir, scriptName, problems)) {
    // A record with no text is skipped silently and adds no payload file.
    if (record.text.empty()) continue;
    const std::string key = std::to_string(record.key);
    const std::string where = scriptName + ":" + std::to_string(record.line) + ": [Files] " + key + ": ";
    std::vector<std::string> fields = SplitFields(record.text);
    if (EngineFieldCount(fields) < 4) {
      problems.push_back(where + "needs four fields target?size?mode?uninstall: \"" + record.text + "\"");
      continue;
    }
    // mksetup writes the size; what stands there must be a number (or
    // nothing), so that no other text is taken for a size or lost with it.
    if (!Trim(fields[1]).empty() && !ParseInteger(Trim(fields[1]))) {
      problems.push_back(where + "size field \"" + fields[1] + "\" is not a number");
      continue;
    }
    const std::string& target = fields[0];
    // The engine takes a record of size 0 that names the uninstaller's
    // target anywhere in its text for the uninstaller's own, placed from
    // the configuration cabinet: the record as packed, size 0 included.
    // Any other record that names it there would be passed over too, its
    // file never installed: refused rather than lost.
    fields[1] = "0";
    if (ToUpper(JoinFields(fields)).find(kUninstallerRecordTarget) != std::string::npos) {
      // The only record kept is the one whose own target, uppercased, equals
      // kUninstallerRecordTarget. It goes back into the script with size 0 and adds nothing to the
      // payload.
      if (ToUpper(target) != kUninstallerRecordTarget) {
        problems.push_back(where + "the setup would take this record for the uninstaller's, as it names " +
                           "<InstallDir>\\Uninstall.exe, and never install \"" + target + "\"");
        continue;
      }
      script.SetValue("Files", key, JoinFields(fields));
      continue;
    }
    const std::optional<fs::path> source = PayloadSource(target);
    if (!source) {
      problems.push_back(where + "target \"" + target +
                         "\" is not a file below a placeholder folder like <InstallDir>\\ (parts separated by "
                         "\"\\\", none empty, \".\", \"..\", a device name or holding \"/\" or \":\")");
      continue;
    }
    // PayloadSource has already required a backslash after the placeholder, so rfind finds one and
    // the stored name is the last part, e.g. "a.dll" for "<InstallDir>\bin\a.dll".
    const std::string storedName = target.substr(target.rfind('\\') + 1);
    // PayloadSource lets "<" and ">" through in the parts after the placeholder, so a target such
    // as "<InstallDir>\<X>" is caught only here.
    if (storedName.find_first_of("<>") != std::string::npos) {
      problems.push_back(where + "file name \"" + storedName + "\" holds a placeholder");
      continue;
    }
    const fs::path sourcePath = productDir / *source;
    std::optional<CabEntry> entry = ReadEntry(sourcePath, storedName);
    if (!entry) {
      problems.push_back(where + "payload file " + Describe(sourcePath) + " not found or unreadable");
      continue;
    }
    // Each payload entry keeps its record's key, so BuildPackage can lay the cabinets out in key
    // order whatever order the records came in.
    input.payload.push_back(PayloadFile{record.key, std::move(*entry)});
  }
  if (!problems.empty()) {
    std::string text;
    // Problems are joined with newlines in the order they were found, with no trailing newline.
    for (const std::string& problem : problems) text += (text.empty() ? "" : "\n") + problem;
    return fail(text);
  }
  // The script text is taken only after every record passed, so it carries the size-0 rewrite of
  // the uninstaller record.
  input.script = script.Text();

  std::vector<fs::path> configPaths;
  // Only regular files directly in the product folder become configuration entries, kwsetup.ini
  // among them. Subfolders such as files/ are not entered.
  for (const fs::directory_entry& item : fs::directory_iterator(productDir, ec)) {
    if (item.is_regular_file(ec)) configPaths.push_back(item.path());
  }
  if (ec) return fail("cannot list " + Describe(productDir));
  // All paths share one parent, so sorting orders the entries by their file names, the order
  // AddDefaultUninstaller keeps when it inserts.
  std::sort(configPaths.begin(), configPaths.end());
  for (const fs::path& path : configPaths) {
    std::optional<CabEntry> entry = ReadEntry(path, path.filename().string());
    if (!entry) return fail("cannot read " + Describe(path));
    input.configFiles.push_back(std::move(*entry));
  }
  return input;
}

bool AddDefaultUninstaller(PackageInput& input, const fs::path& uninstaller, std::string* error) {
  const ScriptText script(input.script);
  // A missing Uninstall key reads as "0", and a value that is not a number also adds nothing.
  const std::optional<int32_t> uninstall = ParseInteger(script.Value("Setup", "Uninstall").value_or("0"));
  if (!uninstall || *uninstall == 0) return true;
  const bool ownUninstaller = std::any_of(input.configFiles.begin(), input.configFiles.end(), [](const CabEntry& e) {
    // This match ignores case, so a product's own "kwuninstall.EXE" also keeps the default out.
    return EqualsNoCase(e.storedName, kUninstallerName);
  });
  std::error_code ec;
  if (ownUninstaller || !fs::exists(uninstaller, ec)) return true;
  std::optional<CabEntry> entry = ReadEntry(uninstaller, kUninstallerName);
  if (!entry) {
    if (error) *error = "cannot read the uninstaller " + Describe(uninstaller);
    return false;
  }
  // In the place a file of the product folder would take (names in byte order).
  const auto at = std::find_if(input.configFiles.begin(), input.configFiles.end(),
                               [](const CabEntry& e) { return e.storedName > std::string(kUninstallerName); });
  input.configFiles.insert(at, std::move(*entry));
  return true;
}

namespace {

bool HasConfigFile(const PackageInput& input, const std::function<bool(const std::string&)>& predicate) {
  return std::any_of(input.configFiles.begin(), input.configFiles.end(),
                     [&](const CabEntry& e) { return predicate(e.storedName); });
}

bool HasConfigFileNamed(const PackageInput& input, const std::string& name) {
  return HasConfigFile(input, [&](const std::string& n) { return EqualsNoCase(n, name); });
}

bool SetupFlag(const ScriptText& script, const char* key) {
  // A missing key reads as "0", and a value that is not a number counts as off, the same as 0.
  const std::optional<int32_t> value = ParseInteger(script.Value("Setup", key).value_or("0"));
  return value && *value != 0;
}

}  // namespace

std::vector<std::string> IncompleteProductProblems(const PackageInput& input) {
  std::vector<std::string> problems;
  // Any name ending in kw.lng in any case passes the language check, while each picture must match
  // its whole name, ignoring case.
  if (!HasConfigFile(input, [](const std::string& n) { return EndsWithNoCase(n, "kw.lng"); })) {
    problems.push_back("no language file *kw.lng: the setup would stop as corrupt (code 0)");
  }
  for (const char* picture : {"kwwizard.bmp", "kwheader.bmp"}) {
    if (!HasConfigFileNamed(input, picture)) {
      problems.push_back(std::string("no ") + picture + ": the setup would stop as corrupt (code 2)");
    }
  }
  const ScriptText script(input.script);
  auto empty = [&](const char* key) { return script.Value("Setup", key).value_or("").empty(); };
  const std::vector<std::string> files = script.Keys("Files");
  // A [Files] value counts as going into <InstallDir> when its uppercased text starts with
  // "<INSTALLDIR>", so only the leading placeholder decides.
  const bool intoInstallDir = std::any_of(files.begin(), files.end(), [&](const std::string& key) {
    return ToUpper(script.Value("Files", key).value_or("")).starts_with(kInstallDir);
  });
  if (intoInstallDir && empty("InstallationPath")) {
    problems.push_back("[Setup] InstallationPath is empty: files under <InstallDir> would have no folder to go to");
  }
  // The GUID check applies only when both Uninstall and ShowAddRemove hold a nonzero number.
  if (SetupFlag(script, "Uninstall") && SetupFlag(script, "ShowAddRemove") && empty("GUID")) {
    problems.push_back(
        "[Setup] GUID is empty: the Add/Remove Programs entry would be written into the "
        "Uninstall key itself");
  }
  return problems;
}

std::vector<std::string> ProductFolderWarnings(const PackageInput& input) {
  std::vector<std::string> warnings;
  // Looks at the configuration files as they stand, so once AddDefaultUninstaller has added one,
  // this warning is not given.
  if (SetupFlag(ScriptText(input.script), "Uninstall") && !HasConfigFileNamed(input, kUninstallerName)) {
    warnings.push_back("Uninstall=1 but no KWUninstall.exe: no uninstaller will be installed");
  }
  return warnings;
}

}  // namespace kw::pack
