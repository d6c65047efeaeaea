// The test file system: Windows paths mapped to real folders under a private
// temporary directory, so that files are real bytes and libmspack can extract
// into them. Each drive "X:" is the folder <root>/X, a share \\server\share
// is <root>/unc/server/share. Names are matched without regard to letter
// case, as Windows does. Attributes and the local last-write time live in a
// side table keyed by the normalised path; a file without an entry has the
// archive bit and its disk time (read as local time).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/change_journal.h"
#include "platform/platform.h"

namespace kw::fake {

// What GetFileAttributes reports for a file with none of the other bits.
inline constexpr uint32_t kAttrNormal = 0x80;

class FakeFileSystem : public IFileSystem {
 public:
  FakeFileSystem();  // creates the temporary root with drive C:
  ~FakeFileSystem() override;
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // IFileSystem
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool MakeFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool CopyFileTo(const std::string& from, const std::string& to, bool replaceExisting) override;
  std::vector<DirEntry> List(const std::string& pattern) override;
  std::unique_ptr<IReadFile> OpenRead(const std::string& path) override;
  std::unique_ptr<IWriteFile> CreateForWrite(const std::string& path) override;
  std::optional<uint32_t> Attributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  std::optional<LocalDateTime> LastWriteTime(const std::string& path) override;
  std::optional<std::array<uint16_t, 4>> FileVersion(const std::string& path) override;
  // A drive's entry in `freeBytes`, else `defaultFreeBytes`; nullopt for a
  // drive that does not exist or a root that is not "X:\".
  std::optional<int64_t> FreeBytes(const std::string& root) override;

  // Free space per drive letter (upper case), for the free-space checks.
  std::map<char, int64_t> freeBytes;
  int64_t defaultFreeBytes = int64_t{50} << 30;
  std::vector<std::string> freeSpaceQueries;  // roots asked for, in order
  bool RemoveAtRestart(const std::string& path) override;

  // ---- for the other fakes and for tests

  // "C:\A\b.txt" with ".", ".." and separators resolved, letters upper-cased:
  // the key of the side table and of the fault sets. nullopt for a path the
  // fake cannot map (no drive or share, invalid characters).
  std::optional<std::string> Normalise(const std::string& path) const;
  // The real path on disk: existing components are matched ignoring case,
  // the rest taken as written. nullopt when Normalise fails.
  std::optional<std::filesystem::path> DiskPath(const std::string& path) const;
  const std::filesystem::path& Root() const { return root_; }

  // Relative paths and paths starting with a single "\" are taken against this.
  std::string currentFolder = "C:\\Setup";
  // When set, a file written through CreateForWrite or PutFile gets this as
  // its last-write time (the platform connects it to the fake clock).
  std::function<LocalDateTime()> clock;
  // Where the changes made through IFileSystem are noted; none when null.
  ChangeJournal* journal = nullptr;

  void AddDrive(char letter);
  void AddShare(const std::string& server, const std::string& share);
  // Creates the folder and its missing parents, bypassing faults.
  bool MakeFolders(const std::string& path);
  // Writes a file (creating missing folders), bypassing faults; it has the
  // archive attribute only.
  bool PutFile(const std::string& path, const std::string& bytes);
  bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes);
  std::optional<std::string> ReadText(const std::string& path) const;
  // Sets the local last-write time kept for the file (the cabinet extractor
  // uses it for the stored time).
  bool SetLastWriteTime(const std::string& path, const LocalDateTime& when);
  // Names of the entries of a folder, sorted ignoring case (tests).
  std::vector<std::string> Names(const std::string& folder);

  // ---- fault injection; paths in any letter case
  void FailMakeFolder(const std::string& path);
  void FailCreate(const std::string& path);                    // CreateForWrite and copy targets
  void FailWriteAfter(const std::string& path, size_t bytes);  // writes beyond `bytes` fail
  void MarkInUse(const std::string& path);  // RemoveFile, RemoveFolder, writes and copies onto it fail
  void FailOpenRead(const std::string& path);
  void ClearFaults();
  // A file the system keeps open (an added font) cannot be deleted until
  // each hold is released; not a fault.
  void HoldOpen(const std::string& path);
  void ReleaseHold(const std::string& path);
  // Counts of operations refused by an injected fault, so a test can check
  // that the fault was reached.
  int faultsHit = 0;
  // Calls of FileExists, so a test can see which look-ups were spared.
  int fileLookups = 0;
  // Paths handed to RemoveAtRestart (as given); refused when not allowed.
  std::vector<std::string> removedAtRestart;
  bool restartRemovalAllowed = true;

 private:
  struct SideEntry {
    std::optional<uint32_t> attributes;
    std::optional<LocalDateTime> time;
  };
  bool Faulty(const std::set<std::string>& set, const std::string& key);
  std::optional<LocalDateTime> DiskTime(const std::filesystem::path& disk) const;
  bool ReadOnly(const std::string& key);

  std::filesystem::path root_;
  std::map<std::string, SideEntry> side_;
  std::set<std::string> failMakeFolder_, failCreate_, inUse_, failOpenRead_;
  std::map<std::string, size_t> failWriteAfter_;
  std::multiset<std::string> held_;
};

}  // namespace kw::fake
