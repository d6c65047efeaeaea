/*
 * Simulates a Windows file system inside a temporary host folder: each drive is a one-letter
 * subfolder, shares sit under "unc", and the read-only, hidden, system and archive bits and
 * last-write times live in a side table. Every operation first passes the path through Parse.
 * Normalise turns the result into an uppercase key, which indexes the side table, the holds and
 * the fault sets. DiskPath turns it into the host path, matching each existing component whatever
 * its case. Faults do not wear out and are counted in faultsHit when hit. Writes go through
 * FakeWriteFile, which can stop at a byte budget and reports the final size at close, where the
 * journal entry is made.
 */
#include "platform/fake/fake_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/fake/pe_version.h"

namespace kw::fake {

namespace fs = std::filesystem;

namespace {

// ASCII only and independent of locale; other bytes, such as UTF-8 sequences, pass through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) { return UpperText(a) == UpperText(b); }

// Compares the uppercase texts first and breaks ties with the exact text, which gives a fixed
// order: "A" before "a" before "B".
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string ua = UpperText(a), ub = UpperText(b);
  return ua != ub ? ua < ub : a < b;
}

// Refuses control characters and the characters Windows forbids in names; backslashes never reach
// here because Parse splits on them first.
bool ValidComponent(const std::string& part) {
  for (unsigned char c : part) {
    if (c < 32 || std::string("<>:\"|?*/").find(static_cast<char>(c)) != std::string::npos) return false;
  }
  return true;
}

// A path taken apart: the root as Windows names it ("C:" or "\\server\share")
// with its folder on disk, and the components below it in their own case.
struct ParsedPath {
  // For example "C:" or "\\SERVER\SHARE", always uppercase; rootDisk is then root/C or
  // root/unc/SERVER/SHARE.
  std::string rootKey;
  fs::path rootDisk;
  std::vector<std::string> parts;
};

// "RHSA" letters of the attributes a file can carry, "-" for none.
std::string AttributeLetters(uint32_t attributes) {
  std::string letters;
  if (attributes & kAttrReadOnly) letters += 'R';
  if (attributes & kAttrHidden) letters += 'H';
  if (attributes & kAttrSystem) letters += 'S';
  if (attributes & kAttrArchive) letters += 'A';
  return letters.empty() ? "-" : letters;
}

// Windows wildcard match, "*" and "?", ignoring case.
bool WildcardMatch(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return true;
  const std::string m = UpperText(mask), n = UpperText(name);
  // star records the mask position of the last '*', and back records how far into the name that
  // star reaches. On a mismatch the star takes one more character and matching starts again after
  // it. Trace "A*C" on "ABXC": A matches, the star is set with back 1, C fails against B and
  // against X (back 2, then 3), then C matches C.
  size_t mi = 0, ni = 0, star = std::string::npos, back = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
      ++mi;
      ++ni;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      back = ni;
    } else if (star != std::string::npos) {
      mi = star + 1;
      ni = ++back;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

class FakeReadFile : public IReadFile {
 public:
  explicit FakeReadFile(int fd) : fd_(fd) {}
  // The reader owns the descriptor and closes it when destroyed.
  ~FakeReadFile() override { ::close(fd_); }
  std::optional<int64_t> Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_size);
  }
  // lseek returns the new position, so the call succeeds only when it lands exactly at offset.
  bool Seek(int64_t offset) override { return offset >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset; }
  std::optional<size_t> Read(void* buffer, size_t count) override {
    const ssize_t n = ::read(fd_, buffer, count);
    // A return of 0 is end of file; short reads are passed on as they come.
    if (n < 0) return std::nullopt;
    return static_cast<size_t>(n);
  }

 private:
  int fd_;
};

class FakeWriteFile : public IWriteFile {
 public:
  // `closed` learns the file's final size when the file is closed.
  FakeWriteFile(int fd, std::optional<size_t> budget, std::function<void(int64_t size)> closed)
      : fd_(fd), budget_(budget), closed_(std::move(closed)) {}
  // Destruction closes the file, so a writer that is never closed still reports its size to the
  // journal callback.
  ~FakeWriteFile() override { Close(); }
  bool Write(const void* data, size_t count) override {
    if (fd_ < 0) return false;
    size_t allowed = count;
    // The budget covers all writes to this file together. Once it would be exceeded, Write writes
    // what is left and returns false: with a budget of 10 and 8 bytes already written, a 5-byte
    // write writes 2 and fails.
    if (budget_) allowed = std::min(count, *budget_ > written_ ? *budget_ - written_ : 0);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < allowed) {
      const ssize_t n = ::write(fd_, bytes + done, allowed - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    written_ += done;
    return allowed == count;
  }
  bool Truncate(int64_t size) override {
    if (fd_ < 0 || size < 0 || ::ftruncate(fd_, size) != 0) return false;
    // Moves to the new end, so the next write continues at the truncated size instead of at the
    // old offset.
    return ::lseek(fd_, 0, SEEK_END) >= 0;
  }
  bool Close() override {
    // A second Close returns true and does not call the callback again; the reported size is -1
    // when fstat fails.
    if (fd_ < 0) return true;
    struct stat st {};
    const int64_t size = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (closed_) closed_(size);
    return ok;
  }

 private:
  int fd_;
  std::optional<size_t> budget_;
  std::function<void(int64_t)> closed_;
  size_t written_ = 0;
};

}  // namespace

// Parsing lives in a free function of this file; the class reaches it through
// Normalise and DiskPath.
static std::optional<ParsedPath> Parse(const fs::path& root, const std::string& currentFolder, std::string path,
                                       int depth = 0) {
  std::replace(path.begin(), path.end(), '/', '\\');
  ParsedPath parsed;
  std::string rest;
  // UNC form "\\server\share\rest": a share with no backslash after it runs to the end of the
  // string. The "\\?" and "\\." prefixes are refused.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos) return std::nullopt;
    size_t shareEnd = path.find('\\', serverEnd + 1);
    if (shareEnd == std::string::npos) shareEnd = path.size();
    const std::string server = path.substr(2, serverEnd - 2);
    const std::string share = path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
    if (server.empty() || share.empty() || server == "?" || server == "." || !ValidComponent(server) ||
        !ValidComponent(share)) {
      return std::nullopt;
    }
    parsed.rootKey = "\\\\" + UpperText(server) + "\\" + UpperText(share);
    parsed.rootDisk = root / "unc" / UpperText(server) / UpperText(share);
    rest = path.substr(shareEnd);
  } else if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    parsed.rootKey = std::string(1, Upper(path[0])) + ":";
    parsed.rootDisk = root / std::string(1, Upper(path[0]));
    rest = path.substr(2);  // "C:x" is taken from the drive's root
  } else {
    // A relative path is resolved once against currentFolder; depth stops a currentFolder that is
    // itself relative from recursing again. With currentFolder "C:\Work", "\Temp" becomes
    // "C:\Temp" (the first two characters give the drive) and "a\b" becomes "C:\Work\a\b".
    if (depth > 0 || currentFolder.empty()) return std::nullopt;
    if (!path.empty() && path[0] == '\\') {
      return Parse(root, currentFolder, currentFolder.substr(0, 2) + path, depth + 1);
    }
    return Parse(root, currentFolder, currentFolder + "\\" + path, depth + 1);
  }
  std::stringstream stream(rest);
  std::string part;
  while (std::getline(stream, part, '\\')) {
    // ".." at the root is dropped, so the path stays at the root. ".." is tested before the
    // trailing dots are stripped, while "." and "..." strip down to nothing and are skipped.
    if (part == "..") {
      if (!parsed.parts.empty()) parsed.parts.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks of a name.
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // Empty parts, from doubled separators or a trailing backslash, are skipped.
    if (part.empty()) continue;
    if (!ValidComponent(part)) return std::nullopt;
    parsed.parts.push_back(part);
  }
  return parsed;
}

FakeFileSystem::FakeFileSystem() {
  std::string pattern = (fs::temp_directory_path() / "kwfakefs-XXXXXX").string();
  // mkdtemp fills in the Xs in place and creates the folder; without a root nothing else can work,
  // so failure throws.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create the fake file system root");
  root_ = pattern;
  AddDrive('C');
}

FakeFileSystem::~FakeFileSystem() {
  std::error_code ec;
  // Read-only bits live in the side table, so nothing on disk resists removal.
  fs::remove_all(root_, ec);
}

// Uses the overload of create_directories that throws on failure.
void FakeFileSystem::AddDrive(char letter) { fs::create_directories(root_ / std::string(1, Upper(letter))); }

void FakeFileSystem::AddShare(const std::string& server, const std::string& share) {
  fs::create_directories(root_ / "unc" / UpperText(server) / UpperText(share));
}

// The key is rootKey plus each part in uppercase, with a trailing backslash only for a bare root.
// "c:" gives "C:\" and "c:\Dir\..\File." gives "C:\FILE". Callers test for that trailing backslash
// to recognise a root.
std::optional<std::string> FakeFileSystem::Normalise(const std::string& path) const {
  const auto parsed = Parse(root_, currentFolder, path);
  if (!parsed) return std::nullopt;
  std::string key = parsed->rootKey;
  for (const std::string& part : parsed->parts) key += "\\" + UpperText(part);
  if (parsed->parts.empty()) key += "\\";
  return key;
}

// Each part uses the exact host name if one exists, otherwise the first directory entry equal to
// it ignoring case. Once a component is not an existing folder, the remaining parts are appended
// as written, so paths of files not yet created still resolve. If two host entries differ only in
// case, directory order decides between them.
std::optional<fs::path> FakeFileSystem::DiskPath(const std::string& path) const {
  const auto parsed = Parse(root_, currentFolder, path);
  if (!parsed) return std::nullopt;
  fs::path disk = parsed->rootDisk;
  bool resolving = true;
  for (const std::string& part : parsed->parts) {
    std::string name = part;
    std::error_code ec;
    if (resolving && fs::is_directory(disk, ec)) {
      if (!fs::exists(disk / part, ec)) {
        for (const auto& entry : fs::directory_iterator(disk, ec)) {
          const std::string candidate = entry.path().filename().string();
          if (SameNoCase(candidate, part)) {
            name = candidate;
            break;
          }
        }
      }
    } else {
      resolving = false;
    }
    disk /= name;
  }
  return disk;
}

// held_ is a set, so holding a path twice and releasing it once frees it; a path that cannot be
// parsed is ignored. Of the operations here, only RemoveFile checks holds.
void FakeFileSystem::HoldOpen(const std::string& path) {
  if (const auto key = Normalise(path)) held_.insert(*key);
}

void FakeFileSystem::ReleaseHold(const std::string& path) {
  const auto key = Normalise(path);
  if (!key) return;
  if (const auto it = held_.find(*key); it != held_.end()) held_.erase(it);
}

bool FakeFileSystem::Faulty(const std::set<std::string>& set, const std::string& key) {
  // A fault stays in its set until ClearFaults, so the path fails every time, and each hit adds
  // one to faultsHit.
  if (set.count(key) == 0) return false;
  ++faultsHit;
  return true;
}

std::optional<LocalDateTime> FakeFileSystem::DiskTime(const fs::path& disk) const {
  struct stat st {};
  if (::stat(disk.c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  const time_t seconds = st.st_mtim.tv_sec;
  ::gmtime_r(&seconds, &tm);  // the fake's local time zone is UTC
  return LocalDateTime{tm.tm_year + 1900,
                       tm.tm_mon + 1,
                       tm.tm_mday,
                       tm.tm_hour,
                       tm.tm_min,
                       tm.tm_sec,
                       static_cast<int>(st.st_mtim.tv_nsec / 1000000)};
}

// Only the side table's bit counts; the host file's permissions are never changed.
bool FakeFileSystem::ReadOnly(const std::string& key) {
  const auto it = side_.find(key);
  return it != side_.end() && it->second.attributes && (*it->second.attributes & kAttrReadOnly);
}

bool FakeFileSystem::FileExists(const std::string& path) {
  // Every call is counted, whatever it returns.
  ++fileLookups;
  const auto disk = DiskPath(path);
  std::error_code ec;
  return disk && fs::is_regular_file(*disk, ec);
}

bool FakeFileSystem::FolderExists(const std::string& path) {
  const auto disk = DiskPath(path);
  std::error_code ec;
  return disk && fs::is_directory(*disk, ec);
}

bool FakeFileSystem::MakeFolder(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  if (!key || !disk || Faulty(failMakeFolder_, *key)) return false;
  // A drive is there or not; creating one fails as it does on Windows.
  if (key->size() <= 3 && key->size() >= 2 && (*key)[1] == ':') return false;
  std::error_code ec;
  // Creates one level only: the parent must already be a folder, and an existing file or folder at
  // the path fails.
  if (fs::exists(*disk, ec) || !fs::is_directory(disk->parent_path(), ec)) return false;
  if (!fs::create_directory(*disk, ec)) return false;
  Note(journal, change::kFolderCreated, path);
  return true;
}

bool FakeFileSystem::RemoveFolder(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  // The root check keeps drive and share roots from being removed; the in-use fault is checked
  // only once the folder is found empty. Erasing the side entry means a folder made again at this
  // path starts with default attributes.
  if (!key || !disk || key->back() == '\\' || !fs::is_directory(*disk, ec)) return false;
  if (!fs::is_empty(*disk, ec) || ec || Faulty(inUse_, *key)) return false;
  if (!fs::remove(*disk, ec)) return false;
  side_.erase(*key);
  Note(journal, change::kFolderRemoved, path);
  return true;
}

bool FakeFileSystem::RemoveFile(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk || !fs::is_regular_file(*disk, ec)) return false;
  // Read-only, in-use and held files all refuse deletion. Erasing the side entry stops a later
  // file at the same path from inheriting attributes or a time.
  if (Faulty(inUse_, *key) || ReadOnly(*key) || held_.count(*key) != 0) return false;
  if (!fs::remove(*disk, ec)) return false;
  side_.erase(*key);
  Note(journal, change::kFileDeleted, path);
  return true;
}

bool FakeFileSystem::RemoveAtRestart(const std::string& path) {
  // Only records the path; nothing is removed. It needs restartRemovalAllowed and an existing file
  // or folder.
  if (!restartRemovalAllowed || (!FileExists(path) && !FolderExists(path))) return false;
  removedAtRestart.push_back(path);
  return true;
}

bool FakeFileSystem::CopyFileTo(const std::string& from, const std::string& to, bool replaceExisting) {
  const auto fromKey = Normalise(from);
  const auto toKey = Normalise(to);
  // Paths that normalise to the same key, such as names differing only in case, count as a copy
  // onto itself and fail.
  if (!fromKey || !toKey || *fromKey == *toKey || !FileExists(from)) return false;
  if (Faulty(failOpenRead_, *fromKey)) return false;
  const auto toDisk = DiskPath(to);
  std::error_code ec;
  if (fs::is_directory(*toDisk, ec)) return false;
  // An existing target needs replaceExisting and must be neither read-only nor in use;
  // CreateForWrite below also refuses a hidden or system target.
  if (fs::exists(*toDisk, ec) && (!replaceExisting || ReadOnly(*toKey) || Faulty(inUse_, *toKey))) return false;
  const bool existed = fs::exists(*toDisk, ec);
  const auto attributes = Attributes(from);
  const auto time = LastWriteTime(from);
  {
    // The copy notes itself once, not as the file it writes.
    const ChangeJournal::Quiet quiet(journal);
    auto source = OpenRead(from);
    // Going through OpenRead and CreateForWrite applies their faults, including a write budget,
    // during the copy.
    auto target = CreateForWrite(to);
    if (!source || !target) return false;
    char buffer[65536];
    for (;;) {
      const auto n = source->Read(buffer, sizeof buffer);
      if (!n) return false;
      if (*n == 0) break;
      if (!target->Write(buffer, *n)) return false;
    }
    if (!target->Close()) return false;
  }
  // CopyFile carries the source's attributes and last-write time over.
  SideEntry& entry = side_[*toKey];
  // The source's attributes, read before the copy, replace what CreateForWrite left on the target.
  // kAttrNormal is removed because Attributes reports it for an empty set.
  entry.attributes = attributes ? std::optional<uint32_t>(*attributes & ~kAttrNormal) : std::nullopt;
  entry.time = time;
  // The size is read from the host file after the target has been closed.
  Note(journal, change::kFileCopied, to,
       {{"from", from}, {"size", std::to_string(fs::file_size(*toDisk, ec))}, {"replaced", existed ? "yes" : "no"}});
  return true;
}

std::vector<DirEntry> FakeFileSystem::List(const std::string& pattern) {
  std::string normalised = pattern;
  std::replace(normalised.begin(), normalised.end(), '/', '\\');
  const size_t slash = normalised.rfind('\\');
  // The pattern splits at its last backslash: "C:\Dir\*.txt" lists "C:\Dir\" with the mask
  // "*.txt". A pattern with no backslash masks currentFolder, and a pattern ending in a backslash
  // has an empty mask and lists nothing.
  const std::string folder = slash == std::string::npos ? currentFolder : normalised.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? normalised : normalised.substr(slash + 1);
  std::vector<DirEntry> entries;
  const auto disk = DiskPath(folder);
  std::error_code ec;
  if (mask.empty() || !disk || !fs::is_directory(*disk, ec)) return entries;
  for (const auto& item : fs::directory_iterator(*disk, ec)) {
    const std::string name = item.path().filename().string();
    if (WildcardMatch(mask, name)) entries.push_back({name, item.is_directory(ec)});
  }
  // Sorting ignores case, so the result does not depend on host directory order; attributes are
  // not consulted, so hidden entries are listed too.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return LessNoCase(a.name, b.name); });
  return entries;
}

std::unique_ptr<IReadFile> FakeFileSystem::OpenRead(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  // The read fault is checked only after the file is found, so a missing file does not count a
  // fault hit.
  if (!key || !disk || !fs::is_regular_file(*disk, ec) || Faulty(failOpenRead_, *key)) return nullptr;
  const int fd = ::open(disk->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<FakeReadFile>(fd);
}

std::unique_ptr<IWriteFile> FakeFileSystem::CreateForWrite(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  // A root key, ending in a backslash, cannot be a file.
  if (!key || !disk || key->back() == '\\') return nullptr;
  if (Faulty(failCreate_, *key) || Faulty(inUse_, *key)) return nullptr;
  // The parent folder must already exist; a read-only file refuses to be created over.
  if (fs::is_directory(*disk, ec) || !fs::is_directory(disk->parent_path(), ec) || ReadOnly(*key)) return nullptr;
  // CREATE_ALWAYS with normal attributes is refused on a hidden or system file.
  if (fs::exists(*disk, ec)) {
    if (const auto it = side_.find(*key);
        it != side_.end() && it->second.attributes && (*it->second.attributes & (kAttrHidden | kAttrSystem))) {
      return nullptr;
    }
  }
  // Taken before O_TRUNC, for the journal's "replaced" value.
  const bool existed = fs::exists(*disk, ec);
  const int fd = ::open(disk->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  // A rewritten file keeps its other attributes and gains the archive bit.
  SideEntry& entry = side_[*key];
  // A file without side attributes keeps the archive bit through Attributes' default. Without a
  // clock the stored time is cleared, so LastWriteTime falls back to the host modification time.
  if (entry.attributes) *entry.attributes |= kAttrArchive;
  entry.time = clock ? std::optional<LocalDateTime>(clock()) : std::nullopt;
  std::optional<size_t> budget;
  // The budget fault is counted when the file is created, not when a write later fails.
  if (const auto it = failWriteAfter_.find(*key); it != failWriteAfter_.end()) {
    budget = it->second;
    ++faultsHit;
  }
  std::function<void(int64_t)> closed;
  if (journal) {
    // Noted when the file is closed, with its size then; a write made inside a
    // quiet operation stays unnoted.
    closed = [journal = journal, path, existed](int64_t size) {
      Note(journal, change::kFileWritten, path, {{"size", std::to_string(size)}, {"replaced", existed ? "yes" : "no"}});
    };
  }
  return std::make_unique<FakeWriteFile>(fd, budget, std::move(closed));
}

// With no side attributes, a folder reports kAttrDirectory and a file kAttrArchive; an empty set
// is reported as kAttrNormal. Side bits R on a folder give R plus kAttrDirectory.
std::optional<uint32_t> FakeFileSystem::Attributes(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk || !fs::exists(*disk, ec)) return std::nullopt;
  const bool folder = fs::is_directory(*disk, ec);
  uint32_t attributes = folder ? kAttrDirectory : kAttrArchive;
  if (const auto it = side_.find(*key); it != side_.end() && it->second.attributes) {
    attributes = *it->second.attributes | (folder ? uint32_t{kAttrDirectory} : 0u);
  }
  return attributes == 0 ? kAttrNormal : attributes;
}

bool FakeFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk || !fs::exists(*disk, ec)) return false;
  const std::optional<uint32_t> before = Attributes(path);
  // Only the four stored bits are kept, and the journal notes a change only when the reported
  // value changes. Setting 0 on a fresh file changes Archive to Normal and is noted as "-".
  side_[*key].attributes = attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  if (const std::optional<uint32_t> after = Attributes(path); after != before) {
    Note(journal, change::kAttributesSet, path, {{"attributes", AttributeLetters(after.value_or(0))}});
  }
  return true;
}

std::optional<LocalDateTime> FakeFileSystem::LastWriteTime(const std::string& path) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk || !fs::exists(*disk, ec)) return std::nullopt;
  // A time in the side table beats the host time; CreateForWrite, PutFile and SetLastWriteTime set
  // it.
  if (const auto it = side_.find(*key); it != side_.end() && it->second.time) return it->second.time;
  return DiskTime(*disk);
}

std::optional<std::array<uint16_t, 4>> FakeFileSystem::FileVersion(const std::string& path) {
  // The whole file is read through OpenRead, so a read fault applies, and the bytes are then given
  // to ReadPeFileVersion.
  auto file = OpenRead(path);
  if (!file) return std::nullopt;
  std::vector<uint8_t> image;
  uint8_t buffer[65536];
  for (;;) {
    const auto n = file->Read(buffer, sizeof buffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    image.insert(image.end(), buffer, buffer + *n);
  }
  return ReadPeFileVersion(image);
}

std::optional<int64_t> FakeFileSystem::FreeBytes(const std::string& root) {
  freeSpaceQueries.push_back(root);
  // Only the form "X:\" on an existing drive is accepted, but every query is recorded, even one
  // that is refused; a drive with no entry in freeBytes gets defaultFreeBytes.
  if (root.size() != 3 || root[1] != ':' || root[2] != '\\') return std::nullopt;
  const char letter = Upper(root[0]);
  std::error_code ec;
  if (!fs::is_directory(root_ / std::string(1, letter), ec)) return std::nullopt;
  const auto it = freeBytes.find(letter);
  return it != freeBytes.end() ? it->second : defaultFreeBytes;
}

bool FakeFileSystem::MakeFolders(const std::string& path) {
  // A setup helper: no faults and no journal, and every missing level is created.
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!disk) return false;
  fs::create_directories(*disk, ec);
  return fs::is_directory(*disk, ec);
}

bool FakeFileSystem::PutFile(const std::string& path, const std::string& bytes) {
  return PutFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool FakeFileSystem::PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // A setup helper that bypasses faults, read-only bits and the journal. Erasing the side entry
  // drops earlier attributes; the time comes from clock when one is set, and otherwise from the
  // host file.
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk) return false;
  fs::create_directories(disk->parent_path(), ec);
  std::ofstream out(*disk, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  side_.erase(*key);
  if (clock) side_[*key].time = clock();
  return static_cast<bool>(out);
}

std::optional<std::string> FakeFileSystem::ReadText(const std::string& path) const {
  // Reads with no fault checks and no counting, for test assertions.
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!disk || !fs::is_regular_file(*disk, ec)) return std::nullopt;
  std::ifstream in(*disk, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FakeFileSystem::SetLastWriteTime(const std::string& path, const LocalDateTime& when) {
  const auto key = Normalise(path);
  const auto disk = DiskPath(path);
  std::error_code ec;
  if (!key || !disk || !fs::exists(*disk, ec)) return false;
  // The host modification time is left alone, and nothing is noted in the journal.
  side_[*key].time = when;
  return true;
}

std::vector<std::string> FakeFileSystem::Names(const std::string& folder) {
  // Gives the names in List's order, which ignores case.
  std::vector<std::string> names;
  for (const DirEntry& entry : List(folder + "\\*")) names.push_back(entry.name);
  return names;
}

// A path that cannot be normalised is stored as given.
void FakeFileSystem::FailMakeFolder(const std::string& path) { failMakeFolder_.insert(Normalise(path).value_or(path)); }
void FakeFileSystem::FailCreate(const std::string& path) { failCreate_.insert(Normalise(path).value_or(path)); }
void FakeFileSystem::FailWriteAfter(const std::string& path, size_t bytes) {
  failWriteAfter_[Normalise(path).value_or(path)] = bytes;
}
void FakeFileSystem::MarkInUse(const std::string& path) { inUse_.insert(Normalise(path).value_or(path)); }
void FakeFileSystem::FailOpenRead(const std::string& path) { failOpenRead_.insert(Normalise(path).value_or(path)); }

void FakeFileSystem::ClearFaults() {
  // Only the fault sets are cleared; faultsHit, holds and the side table stay as they are.
  failMakeFolder_.clear();
  failCreate_.clear();
  inUse_.clear();
  failOpenRead_.clear();
  failWriteAfter_.clear();
}

}  // namespace kw::fake
