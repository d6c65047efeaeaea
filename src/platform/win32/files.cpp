// Files and folders on the Windows API.
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

// Owns the handle in a FileHandle, so the handle lives as long as this reader does. Size asks the
// system for the current length, Seek always moves to an absolute position from the start, and
// Read reports how many bytes it got.
class WinReadFile final : public IReadFile {
 public:
  explicit WinReadFile(FileHandle file) : file_(std::move(file)) {}

  std::optional<int64_t> Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file_.Get(), &size)) return std::nullopt;
    return size.QuadPart;
  }

  bool Seek(int64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    // A negative offset is refused before the system is asked, because the range test is evaluated
    // first.
    return offset >= 0 && ::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) != 0;
  }

  std::optional<size_t> Read(void* buffer, size_t count) override {
    DWORD done = 0;
    if (!::ReadFile(file_.Get(), buffer, static_cast<DWORD>(count), &done, nullptr)) {
      return std::nullopt;
    }
    // This may be fewer than count; success with 0 bytes means the end of the file was reached.
    return done;
  }

 private:
  FileHandle file_;
};

class WinWriteFile final : public IWriteFile {
 public:
  explicit WinWriteFile(FileHandle file) : file_(std::move(file)) {}

  // Loops until every byte is written, since one WriteFile call may take only part. For example,
  // 5000 bytes might go as 4096 and then 904. A call that reports 0 bytes is treated as failure so
  // the loop cannot spin forever.
  bool Write(const void* data, size_t count) override {
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
      DWORD done = 0;
      // The handle test makes writes after Close fail instead of passing a released handle to the
      // system.
      if (!file_ || !::WriteFile(file_.Get(), bytes, static_cast<DWORD>(count), &done, nullptr) || done == 0) {
        return false;
      }
      bytes += done;
      count -= done;
    }
    return true;
  }

  bool Truncate(int64_t size) override {
    LARGE_INTEGER to;
    to.QuadPart = size;
    // Moves the file pointer to size and lets SetEndOfFile cut or extend the file there. The
    // pointer stays at size afterwards, so later writes append from that point.
    return file_ && size >= 0 && ::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(file_.Get());
  }

  bool Close() override {
    if (!file_) return true;
    // Release hands the handle over so the FileHandle does not close it again; a second Close
    // finds it empty and returns true.
    return ::CloseHandle(file_.Release()) != 0;
  }

 private:
  FileHandle file_;
};

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

}  // namespace

bool WinFileSystem::FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  // INVALID_FILE_ATTRIBUTES covers both a missing path and one that cannot be queried, so either
  // gives false here and in FolderExists.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WinFileSystem::FolderExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WinFileSystem::MakeFolder(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool WinFileSystem::RemoveFolder(const std::string& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

bool WinFileSystem::RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool WinFileSystem::CopyFileTo(const std::string& from, const std::string& to, bool replaceExisting) {
  // CopyFileA's third argument means fail if the target exists, hence the inverted flag.
  return ::CopyFileA(from.c_str(), to.c_str(), replaceExisting ? FALSE : TRUE) != 0;
}

// The pattern includes the wildcard, for example a folder followed by \*. The . and .. entries are
// skipped. No match or an error gives an empty list. Each entry records whether it is a folder and
// whether it is a reparse point.
std::vector<DirEntry> WinFileSystem::List(const std::string& pattern) {
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAA data;
  FindHandle find(::FindFirstFileA(pattern.c_str(), &data));
  if (!find) return entries;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back(DirEntry{name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (::FindNextFileA(find.Get(), &data));
  return entries;
}

std::unique_ptr<IReadFile> WinFileSystem::OpenRead(const std::string& path) {
  // Others may keep the file open for writing (the running program itself).
  FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  return std::make_unique<WinReadFile>(std::move(file));
}

std::unique_ptr<IWriteFile> WinFileSystem::CreateForWrite(const std::string& path) {
  // CREATE_ALWAYS empties an existing file or makes a new one; others may still read it while it
  // is being written.
  FileHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  return std::make_unique<WinWriteFile>(std::move(file));
}

std::optional<uint32_t> WinFileSystem::Attributes(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool WinFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != 0;
}

std::optional<LocalDateTime> WinFileSystem::LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FILETIME local;
  SYSTEMTIME t;
  // The stored time is UTC; it is turned into local time first, then split into calendar fields.
  if (!::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !::FileTimeToSystemTime(&local, &t)) {
    return std::nullopt;
  }
  return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::optional<std::array<uint16_t, 4>> WinFileSystem::FileVersion(const std::string& path) {
  // version.dll is not a known DLL: loading it at start-up would let a copy
  // beside the setup file be picked up, so it comes from the system folder.
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  LibraryHandle version = LoadSystemLibrary("version.dll");
  auto getSize = LookUp<SizeFn>(version.Get(), "GetFileVersionInfoSizeA");
  auto getInfo = LookUp<InfoFn>(version.Get(), "GetFileVersionInfoA");
  auto query = LookUp<QueryFn>(version.Get(), "VerQueryValueA");
  // A missing library or export leaves a pointer null and gives no version.
  if (getSize == nullptr || getInfo == nullptr || query == nullptr) return std::nullopt;

  DWORD ignored = 0;
  const DWORD size = getSize(path.c_str(), &ignored);
  // Zero means the file has no version resource or could not be read.
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!getInfo(path.c_str(), 0, size, block.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed info block; a block shorter than the structure is
  // rejected.
  if (!query(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  // Each DWORD holds two parts, high word first. For example, MS 0x00020005 and LS 0x00010003 give
  // {2, 5, 1, 3}.
  return std::array<uint16_t, 4>{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

LibraryHandle LoadSystemLibrary(const char* name) {
  HMODULE module = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    // Systems without the search flags: name the file in the system folder.
    char folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    // Zero is failure, and a value of MAX_PATH or more is the size the path would need, so either
    // skips the fallback.
    if (length > 0 && length < MAX_PATH) {
      const std::string full = std::string(folder) + "\\" + name;
      // With a full path, this flag makes the library's own dependencies resolve from the system
      // folder too. If both attempts fail, a handle holding null is returned.
      module = ::LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  return LibraryHandle(module);
}

bool WinFileSystem::RemoveAtRestart(const std::string& path) {
  // A null target with this flag schedules deletion at the next restart; true means only that it
  // was scheduled.
  return ::MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

}  // namespace kw::win
