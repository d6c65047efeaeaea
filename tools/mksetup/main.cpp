// mksetup: packs a product folder into a setup file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "mksetup/package_writer.h"
#include "mksetup/product_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(usage: mksetup PRODUCT_DIR OUT.exe [--engine FILE] [--uninstaller FILE]

Packs the product folder PRODUCT_DIR into the setup file OUT.exe: the engine,
one cabinet per [Files] record, the configuration cabinet and the trailer.

--engine FILE  the setup engine to put first. Default: build/win32/setup.exe in
               the current directory if it exists, otherwise the one of the
               repository this mksetup was built in (<repo>/build/win32/setup.exe
               for <repo>/build/<preset>/mksetup).
--uninstaller FILE  the uninstaller packed as KWUninstall.exe when the script
               has Uninstall=1 and the product folder brings no KWUninstall.exe
               of its own. Default: KWUninstall.exe beside the engine (the
               one this repository builds).

Product folder:
  kwsetup.ini    the setup script. [Files] keys are 0, 1, 2, ...; each record
                 is "target?size?mode?uninstall" (four fields). mksetup writes
                 the size fields and [Setup] EngineSize, FilesCount (highest
                 [Files] key + 1) and FilesSize (installed bytes, KWUninstall.exe
                 included when Uninstall=1, KWUpdater.exe when Updater=1).
  files/         the payload: the file of a record whose target is
                 <InstallDir>\a\b.txt is files/a/b.txt; for a target under any
                 other placeholder, <Name>\a\b.txt, it is files/<Name>/a/b.txt
                 (the folder is literally called "<Name>"). The target's last
                 component is the stored name, so it cannot hold a placeholder.
                 The record "<InstallDir>\Uninstall.exe" (any size) gets size 0
                 and no cabinet: that file is KWUninstall.exe. Empty records
                 have no cabinet.
  every other file directly in the folder goes into the configuration cabinet:
                 *kw.lng, kwwizard.bmp, kwheader.bmp, L(Default).rtf,
                 R(Default).rtf and per-language forms, KWUninstall.exe,
                 KWUpdater.exe, font.ini, *.ttf, anything else. Sub-folders
                 other than files/ are ignored.

Stored files keep their modification time as DOS date and time read as UTC
(two-second steps; earlier than 1980 becomes 1980-01-01), with the archive
attribute, plus read-only when the owner may not write the file. Identical
inputs (contents and times) give a byte-identical setup file. The engine finds
its trailer only at offset 400000 or above: with a small engine, zero bytes
fill the gap before the configuration cabinet (payload offsets are unchanged).
)";

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// <repo>/build/<preset>/mksetup -> <repo>/build/win32/setup.exe
std::optional<fs::path> DefaultEngine() {
  const fs::path local = fs::path("build") / "win32" / "setup.exe";
  if (fs::exists(local)) return local;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const fs::path beside = self.parent_path().parent_path() / "win32" / "setup.exe";
  if (fs::exists(beside)) return beside;
  return std::nullopt;
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return false;
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "mksetup: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::optional<fs::path> engine;
  std::optional<fs::path> uninstaller;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--engine") {
      if (i + 1 >= argc) return Fail("--engine needs a file");
      engine = argv[++i];
    } else if (arg == "--uninstaller") {
      if (i + 1 >= argc) return Fail("--uninstaller needs a file");
      uninstaller = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "mksetup: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const fs::path productDir = positional[0];
  const fs::path outPath = positional[1];
  if (!engine) engine = DefaultEngine();
  if (!engine) return Fail("no engine: build/win32/setup.exe not found, give --engine FILE");

  std::string error;
  std::optional<kw::pack::PackageInput> input = kw::pack::ReadProductFolder(productDir, *engine, &error);
  if (!input) return Fail(error);
  if (!uninstaller) uninstaller = engine->parent_path() / "KWUninstall.exe";
  if (!kw::pack::AddDefaultUninstaller(*input, *uninstaller, &error)) return Fail(error);
  for (const std::string& warning : kw::pack::ProductFolderWarnings(*input)) {
    std::cerr << "mksetup: warning: " << warning << "\n";
  }
  const std::optional<kw::pack::BuiltPackage> built = kw::pack::BuildPackage(*input, &error);
  if (!built) return Fail(error);
  if (!WriteFile(outPath, built->bytes)) return Fail("cannot write " + Quoted(outPath));
  std::cout << outPath.string() << ": " << built->bytes.size() << " bytes, " << input->payload.size()
            << " payload cabinets, configuration cabinet " << built->configSize << " bytes at "
            << built->configOffset << "\n";
  return 0;
}
