// A product folder's script through the packer, and the packer's result read
// back by the engine's rules: EngineSize, FilesCount and every size field
// lead from cabinet to cabinet exactly as the packer laid them out, and no
// payload comes from outside the product folder.
#include <unistd.h>

#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "mksetup/package_writer.h"
#include "mksetup/product_folder.h"
#include "platform/ini_document.h"
#include "base/profile_text.h"
#include "script/records.h"
#include "base/text_util.h"
#include "engine/package.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "SECRET FROM OUTSIDE THE PRODUCT FOLDER";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A product folder whose script is replaced for every input; a file beside
// it that no script may pack.
struct Product {
  Product() {
    std::string pattern = (fs::temp_directory_path() / "kwfuzzpack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) kw::fuzz::Fail("no temporary folder");
    base = pattern;
    dir = base / "product";
    Write(dir / "files" / "a.txt", "alpha");
    Write(dir / "files" / "docs" / "b.txt", "beta");
    Write(dir / "files" / "<SystemDir>" / "c.dll", "gamma");
    Write(dir / "Englishkw.lng", "[Info]\r\nid=1033\r\n");
    Write(dir / "KWUninstall.exe", "MZ uninstaller");
    Write(base / "secret.txt", kSecret);
    Write(base / "engine.exe", "MZ engine");
  }
  ~Product() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path base, dir;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  using namespace kw::fuzz;
  static Product product;
  Write(product.dir / "kwsetup.ini", std::string(reinterpret_cast<const char*>(data), size));

  std::string error;
  const std::optional<pack::PackageInput> input =
      pack::ReadProductFolder(product.dir, product.base / "engine.exe", &error);
  if (!input) return 0;
  for (const pack::PayloadFile& file : input->payload) {
    Check(std::string(file.entry.data.begin(), file.entry.data.end()) != kSecret, "packed a file from outside");
  }
  const std::optional<pack::BuiltPackage> built = pack::BuildPackage(*input, &error);
  if (!built) return 0;

  // Walk the package the way the engine's file stage does.
  const ProfileText script(built->script);
  auto integer = [&](const char* section, const std::string& key) {
    return ParseInteger(script.ReadString(section, key, "")).value_or(0);
  };
  const int64_t engineSize = integer("Setup", "EngineSize");
  Check(engineSize == static_cast<int64_t>(input->engine.size()), "EngineSize is not the engine's size");
  const int32_t filesCount = integer("Setup", "FilesCount");
  int64_t offset = engineSize;
  size_t cabinets = 0;
  for (int32_t i = 0; i < filesCount && i < 100000; ++i) {
    const std::string record = script.ReadString("Files", std::to_string(i), "");
    if (record.empty()) continue;
    const std::vector<std::string> fields = SplitRecord(record, kFilesFieldSeparator);
    if (fields.size() < 4) continue;  // the engine ends as damaged; the packer refused such records
    const std::optional<int32_t> cabinetSize = ParseInteger(Trim(fields[1]));
    Check(cabinetSize && *cabinetSize >= 0, "record " + std::to_string(i) + " has no size the engine reads");
    // The engine passes over a record of size 0 only when it names the
    // uninstaller's target (the uninstaller comes from the configuration
    // cabinet); any other record it reads as a cabinet of that size.
    if (*cabinetSize == 0 && ToUpper(record).find(kUninstallerRecordTarget) != std::string::npos) continue;
    Check(*cabinetSize > 0, "record " + std::to_string(i) + " has size 0 but is no uninstaller record");
    Check(offset + *cabinetSize <= built->configOffset, "record " + std::to_string(i) + " reaches past the payload");
    Check(built->bytes.size() > static_cast<size_t>(offset) + 4 &&
              std::string(built->bytes.begin() + offset, built->bytes.begin() + offset + 4) == "MSCF",
          "record " + std::to_string(i) + " does not point at a cabinet");
    offset += *cabinetSize;
    ++cabinets;
  }
  Check(cabinets == input->payload.size(), "the engine finds " + std::to_string(cabinets) +
                                               " cabinets, the packer wrote " + std::to_string(input->payload.size()));
  return 0;
}
