// mksetup: packs a product folder into a setup file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mksetup/package_writer.h"
#include "mksetup/product_folder.h"
#include "mksetup/progress_line.h"

namespace fs = std::filesystem;

namespace {

// Printed to stdout for --help or -h with exit code 0. It goes to stderr with exit code 2 for an
// unknown option or a wrong count of positional arguments.
constexpr const char* kUsage = R"(usage: mksetup PRODUCT_DIR OUT.exe [options]
       mksetup PRODUCT_DIR --print-script [options]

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
--print-script  print the script as it will be packed (wildcard records
               expanded and numbered; the size fields and [Setup] counts are
               filled in only when packing) and write no setup file.
--allow-incomplete  pack a product folder that cannot make a working setup
               file (no language file or picture, an empty InstallationPath or
               GUID where the setup needs one), with a warning per problem.
               Without it such a folder is refused, exit code 1.
--progress     print the progress line ("N of M files, X of Y MB") even where
               the output is no terminal, from the start. On a terminal it
               appears by itself when packing takes more than a second.
--compression METHOD  how the cabinets are compressed: mszip (the default),
               lzx with a window of 2^21 bytes, lzx:15 .. lzx:21 for a window
               of 2^15 .. 2^21 bytes (a larger window finds more; the
               installing machine needs as much memory), or none (stored).

Product folder:
  kwsetup.ini    the setup script. [Files] keys are 0, 1, 2, ...; each record
                 is "target?size?mode?uninstall" (four fields; the size field
                 is empty or a number, mksetup writes it). mksetup writes
                 the size fields and [Setup] EngineSize, FilesCount (highest
                 [Files] key + 1) and FilesSize (installed bytes, KWUninstall.exe
                 included when Uninstall=1, KWUpdater.exe when Updater=1).
  files/         the payload: the file of a record whose target is
                 <InstallDir>\a\b.txt is files/a/b.txt; for a target under any
                 other placeholder, <Name>\a\b.txt, it is files/<Name>/a/b.txt
                 (the folder is literally called "<Name>"). The target's last
                 component is the stored name, so it cannot hold a placeholder.
                 The record whose target is "<InstallDir>\Uninstall.exe" (any
                 size) gets size 0 and no cabinet: the setup places
                 KWUninstall.exe there. Another record naming that target in
                 its text is refused, as the setup would pass over it too.
                 Empty records have no cabinet.
  wildcards      a record whose target ends in a name with "*" stands for
                 the files of that folder whose names match (letters in any
                 case): <InstallDir>\docs\*.txt takes files/docs/*.txt. A
                 target ending in "\**" takes every file below that folder,
                 sub-folders included: <InstallDir>\** takes all of files/
                 except the "<Name>" folders of other placeholders. Each match
                 becomes a record with the wildcard record's other fields.
                 ("?" cannot stand for one character: it separates fields.)
                 With a wildcard, mksetup numbers the records anew from 0:
                 records in key order, each wildcard replaced by its matches
                 sorted by relative path (folder by folder, names in byte
                 order), empty records left out. A file also named by an
                 explicit record (or an earlier wildcard) is not repeated:
                 the explicit record decides its mode, uninstall field and
                 place. A wildcard that matches nothing is an error.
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

// Wraps the path in double quotes for messages; nothing inside it is escaped.
std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// <repo>/build/<preset>/mksetup -> <repo>/build/win32/setup.exe
std::optional<fs::path> DefaultEngine() {
  // A relative path, looked for in the current directory and returned relative as it is.
  const fs::path local = fs::path("build") / "win32" / "setup.exe";
  if (fs::exists(local)) return local;
  std::error_code ec;
  // /proc/self/exe names the running executable on Linux. When it cannot be read there is no other
  // fallback, and main reports the missing engine.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // Two parent_path steps go from build/<preset>/mksetup up to build: /r/build/release/mksetup
  // gives /r/build/win32/setup.exe.
  const fs::path beside = self.parent_path().parent_path() / "win32" / "setup.exe";
  if (fs::exists(beside)) return beside;
  return std::nullopt;
}

// The setup file, written as the packer makes it into a temporary file
// beside it, which takes the setup file's name once it is whole: a failed
// run leaves no part of a file, and an earlier file of that name as it was.
class OutputFile {
 public:
  // If mkstemp fails, temporary_ stays empty and file_ null, so every Write returns false and Keep
  // fails without renaming anything.
  explicit OutputFile(const fs::path& path) : path_(path) {
    // mkstemp replaces the six X's in place. The temporary file lands in the output's own
    // directory, so the later rename stays within one file system.
    std::string pattern = path.string() + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    temporary_ = pattern;
    // Executable like the engine, as a new file of the user's would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0777 & ~mask);
    // fdopen takes over fd, so the descriptor is closed here only when fdopen fails. The temporary
    // name stays set, so the destructor still deletes the file.
    file_ = ::fdopen(fd, "wb");
    if (!file_) ::close(fd);
  }
  // Runs on every return from main after the output is made. After a successful Keep, file_ is
  // null and temporary_ empty, so it does nothing.
  ~OutputFile() {
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) {
      std::error_code ec;
      fs::remove(temporary_, ec);
    }
  }
  // Writes go through stdio buffering, so a failure may only show at fclose, which Keep checks.
  bool Write(const uint8_t* data, size_t size) { return file_ && std::fwrite(data, 1, size, file_) == size; }
  // Closes the file and gives it its name: false when that fails.
  bool Keep() {
    // fclose flushes the stdio buffer, so a late write error surfaces here. The temporary then
    // keeps its name and the destructor removes it.
    const bool closed = file_ && std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (!closed) return false;
    // An existing file at the target path is replaced by the rename.
    fs::rename(temporary_, path_, ec);
    if (ec) return false;
    // Clearing the name stops the destructor from removing anything.
    temporary_.clear();
    return true;
  }

 private:
  fs::path path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

// One line per problem, each named as mksetup's.
int Fail(const std::string& message) {
  // Each line of the message gets its own prefix. The loop runs while start <= size, so "a\n"
  // prints "mksetup: a" and then a bare "mksetup: ", and an empty message prints one bare prefix.
  size_t start = 0;
  while (start <= message.size()) {
    const size_t end = std::min(message.find('\n', start), message.size());
    std::cerr << "mksetup: " << message.substr(start, end - start) << "\n";
    start = end + 1;
  }
  // Always 1, so callers return it directly as main's exit code.
  return 1;
}

// Packing moves every payload file through buffers of its own size several
// times. The allocator's defaults give each such buffer back to the system
// when it is freed (and map the next one afresh), which made page faults and
// address-space flushes most of the packing time of large files; memory is
// kept for reuse instead, in one arena for the packing threads.
void KeepFreedMemory() {
#ifdef M_TRIM_THRESHOLD
  // With 1 << 30, freed memory at the heap's top goes back to the system only once more than 1 GB
  // of it is free.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Only blocks of 32 MB or more get a mapping of their own; smaller buffers come from the heap
  // and stay there for reuse.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // One arena, so memory freed by one packing thread can be reused by another.
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

// Exit codes: 0 for success, --help and --print-script, 2 for usage errors, and 1 for every other
// failure.
int main(int argc, char** argv) {
  // Called first, before any payload buffer is allocated or freed.
  KeepFreedMemory();
  std::vector<std::string> positional;
  std::optional<fs::path> engine;
  std::optional<fs::path> uninstaller;
  bool printScript = false, allowIncomplete = false, askedProgress = false;
  // Starts as the default method, so the optional is empty only after ParseCompression rejects an
  // argument, and that returns at once.
  std::optional<kw::pack::Compression> compression = kw::pack::Compression{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Arguments are handled in order, so an unknown option or missing value earlier on the line
    // returns before --help is seen.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--engine") {
      if (i + 1 >= argc) return Fail("--engine needs a file");
      // The next argument is taken as the value even if it starts with --. A repeated option keeps
      // its last value.
      engine = argv[++i];
    } else if (arg == "--uninstaller") {
      if (i + 1 >= argc) return Fail("--uninstaller needs a file");
      uninstaller = argv[++i];
    } else if (arg == "--print-script") {
      printScript = true;
    } else if (arg == "--allow-incomplete") {
      allowIncomplete = true;
    } else if (arg == "--progress") {
      askedProgress = true;
    } else if (arg == "--compression") {
      if (i + 1 >= argc) return Fail("--compression needs mszip, lzx, lzx:15 .. lzx:21 or none");
      compression = kw::pack::ParseCompression(argv[++i]);
      if (!compression)
        return Fail(std::string("unknown compression ") + argv[i] + " (mszip, lzx, lzx:15 .. lzx:21, none)");
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "mksetup: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  // --print-script wants exactly one path and packing exactly two. Otherwise the usage text is
  // printed and the run exits with 2 before the folder is read.
  if (positional.size() != (printScript ? 1u : 2u)) {
    std::cerr << kUsage;
    return 2;
  }
  const fs::path productDir = positional[0];
  // Left empty in print mode; OutputFile is never made there, because printing returns first.
  const fs::path outPath = printScript ? fs::path() : fs::path(positional[1]);
  if (!engine) engine = DefaultEngine();
  // An engine is needed even for --print-script, since the folder is read with it.
  if (!engine) return Fail("no engine: build/win32/setup.exe not found, give --engine FILE");

  std::string error;
  std::optional<kw::pack::PackageInput> input = kw::pack::ReadProductFolder(productDir, *engine, &error);
  if (!input) return Fail(error);
  input->compression = *compression;
  // The default sits beside the chosen engine, so an explicit --engine also moves the default
  // uninstaller.
  if (!uninstaller) uninstaller = engine->parent_path() / "KWUninstall.exe";
  // The script is printed before the uninstaller is added and before the completeness checks, so
  // print mode succeeds even for an incomplete folder.
  if (printScript) {
    std::cout << input->script;
    return 0;
  }
  if (!kw::pack::AddDefaultUninstaller(*input, *uninstaller, &error)) return Fail(error);
  const std::vector<std::string> problems = kw::pack::IncompleteProductProblems(*input);
  for (const std::string& problem : problems) {
    // Every problem is printed before the folder is refused, as warnings under --allow-incomplete,
    // so one run lists them all.
    std::cerr << "mksetup: " << (allowIncomplete ? "warning: " : "") << productDir.string() << ": " << problem << "\n";
  }
  if (!problems.empty() && !allowIncomplete) return 1;
  // These warnings never stop packing; they appear only once the folder has passed or was allowed.
  for (const std::string& warning : kw::pack::ProductFolderWarnings(*input)) {
    std::cerr << "mksetup: warning: " << warning << "\n";
  }

  int64_t payloadBytes = 0;
  // The uncompressed payload size, the total Y of the progress line.
  for (const kw::pack::PayloadFile& file : input->payload) payloadBytes += static_cast<int64_t>(file.entry.data.size());
  kw::pack::ProgressLine progress(std::cout, isatty(STDOUT_FILENO) != 0, askedProgress, input->payload.size(),
                                  payloadBytes);
  // Captures progress by reference; BuildPackage returns before progress goes out of scope.
  input->progress = [&](size_t files, int64_t bytes) { progress.Update(files, bytes); };
  // Made only after every check, so a refused folder leaves no temporary file behind.
  OutputFile out(outPath);
  bool writeFailed = false;
  const std::optional<kw::pack::BuiltPackage> built = kw::pack::BuildPackage(
      *input,
      [&](const uint8_t* data, size_t size) {
        // After the first failure no more bytes are written, and the false result stops
        // BuildPackage. writeFailed later picks the message.
        writeFailed = writeFailed || !out.Write(data, size);
        return !writeFailed;
      },
      &error);
  // Finish is called whether or not the build succeeded, before any error is printed.
  progress.Finish();
  // A write failure gets a message naming the output path in place of BuildPackage's own text.
  if (!built) return Fail(writeFailed ? "cannot write " + Quoted(outPath) : error);
  // Only now does the output take its name. On failure the destructor removes the temporary, and
  // any earlier file of that name stays as it was.
  if (!out.Keep()) return Fail("cannot write " + Quoted(outPath));
  std::cout << outPath.string() << ": " << built->size << " bytes, " << input->payload.size()
            << " payload cabinets, configuration cabinet " << built->configSize << " bytes at " << built->configOffset
            << "\n";
  return 0;
}
