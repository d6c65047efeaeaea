#include "mksetup/product_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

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

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && ToUpper(s.substr(s.size() - tail.size())) == ToUpper(tail);
}

std::string Describe(const fs::path& p) { return "\"" + p.string() + "\""; }

std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The file as a cabinet entry: its bytes, its time, archive (+ read-only).
std::optional<CabEntry> ReadEntry(const fs::path& path, const std::string& storedName) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = ReadBytes(path);
  if (!bytes) return std::nullopt;
  CabEntry entry;
  entry.storedName = storedName;
  entry.data = std::move(*bytes);
  ToDosDateTime(info.st_mtime, entry.dosDate, entry.dosTime);
  entry.attributes = static_cast<uint16_t>(kAttrArchive | ((info.st_mode & S_IWUSR) ? 0u : uint32_t{kAttrReadOnly}));
  return entry;
}

// Fields as the engine counts them: a last empty field is lost.
size_t EngineFieldCount(const std::vector<std::string>& fields) {
  return !fields.empty() && fields.back().empty() ? fields.size() - 1 : fields.size();
}

}  // namespace

std::optional<fs::path> PayloadSource(const std::string& target) {
  if (target.empty() || target[0] != '<') return std::nullopt;
  const size_t close = target.find('>');
  if (close == std::string::npos || close + 1 >= target.size() || target[close + 1] != '\\') return std::nullopt;
  const std::string placeholder = target.substr(0, close + 1);
  fs::path source = kPayloadFolder;
  if (ToUpper(placeholder) != kInstallDir) source /= placeholder;
  size_t start = close + 2;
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
  dosTime = static_cast<uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
}

std::optional<PackageInput> ReadProductFolder(const fs::path& productDir, const fs::path& engine,
                                              std::string* error) {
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

  for (const std::string& key : script.Keys("Files")) {
    // The engine reads the keys by the names "0", "1", ...: "01" is never read.
    const bool digits = std::all_of(key.begin(), key.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c));
    });
    const bool decimal = !key.empty() && key.size() < 10 && digits && (key == "0" || key[0] != '0');
    if (!decimal) return fail("[Files] key \"" + key + "\" is not a number 0, 1, 2, ...");
    const std::string record = script.Value("Files", key).value_or("");
    if (record.empty()) continue;
    std::vector<std::string> fields = SplitFields(record);
    if (EngineFieldCount(fields) < 4) {
      return fail("[Files] " + key + " needs four fields target?size?mode?uninstall: \"" + record + "\"");
    }
    const std::string& target = fields[0];
    if (ToUpper(record).find(kUninstallerRecordTarget) != std::string::npos) {
      // Placed from the configuration cabinet by the installation.
      fields[1] = "0";
      script.SetValue("Files", key, JoinFields(fields));
      continue;
    }
    const std::optional<fs::path> source = PayloadSource(target);
    if (!source) {
      return fail("[Files] " + key + ": target \"" + target +
                  "\" is not a file below a placeholder folder like <InstallDir>\\ (parts separated by \"\\\", "
                  "none empty, \".\", \"..\", a device name or holding \"/\" or \":\")");
    }
    const std::string storedName = target.substr(target.rfind('\\') + 1);
    if (storedName.find_first_of("<>") != std::string::npos) {
      return fail("[Files] " + key + ": file name \"" + storedName + "\" holds a placeholder");
    }
    const fs::path sourcePath = productDir / *source;
    std::optional<CabEntry> entry = ReadEntry(sourcePath, storedName);
    if (!entry) return fail("[Files] " + key + ": payload file " + Describe(sourcePath) + " not found or unreadable");
    input.payload.push_back(PayloadFile{std::stoi(key), std::move(*entry)});
  }
  input.script = script.Text();

  std::vector<fs::path> configPaths;
  for (const fs::directory_entry& item : fs::directory_iterator(productDir, ec)) {
    if (item.is_regular_file(ec)) configPaths.push_back(item.path());
  }
  if (ec) return fail("cannot list " + Describe(productDir));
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
  const std::optional<int32_t> uninstall = ParseInteger(script.Value("Setup", "Uninstall").value_or("0"));
  if (!uninstall || *uninstall == 0) return true;
  const bool ownUninstaller = std::any_of(input.configFiles.begin(), input.configFiles.end(), [](const CabEntry& e) {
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

std::vector<std::string> ProductFolderWarnings(const PackageInput& input) {
  std::vector<std::string> warnings;
  auto has = [&](auto predicate) {
    return std::any_of(input.configFiles.begin(), input.configFiles.end(),
                       [&](const CabEntry& e) { return predicate(e.storedName); });
  };
  auto named = [&](const std::string& name) {
    return has([&](const std::string& n) { return EqualsNoCase(n, name); });
  };
  if (!has([](const std::string& n) { return EndsWithNoCase(n, "kw.lng"); })) {
    warnings.push_back("no language file *kw.lng: the setup will stop as corrupt (code 0)");
  }
  for (const char* picture : {"kwwizard.bmp", "kwheader.bmp"}) {
    if (!named(picture)) warnings.push_back(std::string("no ") + picture + ": the setup will stop as corrupt (code 2)");
  }
  const ScriptText script(input.script);
  const std::optional<int32_t> uninstall = ParseInteger(script.Value("Setup", "Uninstall").value_or("0"));
  if (uninstall && *uninstall != 0 && !named(kUninstallerName)) {
    warnings.push_back("Uninstall=1 but no KWUninstall.exe: no uninstaller will be installed");
  }
  return warnings;
}

}  // namespace kw::pack
