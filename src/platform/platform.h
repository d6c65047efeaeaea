// The only door to the operating system. Everything above this layer reaches
// files, registry, profiles, cabinets, dialogs and system facts through these
// interfaces; win32/ implements them on the Windows API, fake/ in memory.
//
// Method names avoid the names of Windows API macros (DeleteFile, CopyFile,
// MessageBox, GetTempPath...), because the Windows implementation includes
// <windows.h> after this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kw {

// ---------------------------------------------------------------- common

struct LocalDateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// ---------------------------------------------------------------- files

enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DirEntry {
  std::string name;  // without folder
  bool isFolder = false;
  bool isLink = false;  // a link or junction (a reparse point): never to be entered
};

class IReadFile {
 public:
  virtual ~IReadFile() = default;
  virtual std::optional<int64_t> Size() = 0;
  virtual bool Seek(int64_t offset) = 0;
  // Reads up to `count` bytes at the current position; the count read, or
  // nullopt on a read error. 0 means end of file.
  virtual std::optional<size_t> Read(void* buffer, size_t count) = 0;
};

class IWriteFile {
 public:
  virtual ~IWriteFile() = default;
  virtual bool Write(const void* data, size_t count) = 0;
  virtual bool Truncate(int64_t size) = 0;  // sets the length, position at end
  // Closes the file (also done by the destructor). The data reaches the disk
  // when the system writes it back: every file written this way is temporary
  // or a log, and waiting for the disk once per payload file costs more than
  // the file's whole extraction.
  virtual bool Close() = 0;
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  virtual bool FileExists(const std::string& path) = 0;    // a file, not a folder
  virtual bool FolderExists(const std::string& path) = 0;  // a folder, not a file
  // One level; fails when the folder (or a file of that name) already exists.
  virtual bool MakeFolder(const std::string& path) = 0;
  virtual bool RemoveFolder(const std::string& path) = 0;  // must be empty
  virtual bool RemoveFile(const std::string& path) = 0;
  virtual bool CopyFileTo(const std::string& from, const std::string& to, bool replaceExisting) = 0;
  // Entries matching a wildcard pattern such as "C:\dir\*.lng" or "C:\dir\*.*",
  // in the order the file system returns them; "." and ".." are left out.
  virtual std::vector<DirEntry> List(const std::string& pattern) = 0;
  virtual std::unique_ptr<IReadFile> OpenRead(const std::string& path) = 0;
  // Creates or truncates the file for writing.
  virtual std::unique_ptr<IWriteFile> CreateForWrite(const std::string& path) = 0;
  virtual std::optional<uint32_t> Attributes(const std::string& path) = 0;
  virtual bool SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // Last write time converted to local time; nullopt when the file cannot be examined.
  virtual std::optional<LocalDateTime> LastWriteTime(const std::string& path) = 0;
  // The four 16-bit parts of the fixed file version of a PE version resource.
  virtual std::optional<std::array<uint16_t, 4>> FileVersion(const std::string& path) = 0;
  // Free bytes available to the calling user on the volume of `root` (such as C:\);
  // nullopt when the volume cannot be asked.
  virtual std::optional<int64_t> FreeBytes(const std::string& root) = 0;
  // Asks the system to delete a file (in use) or a folder (to be emptied so)
  // at the next restart.
  virtual bool RemoveAtRestart(const std::string& path) = 0;
};

// ---------------------------------------------------------------- registry

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };
enum class RegType { None = 0, String = 1, ExpandString = 2, Binary = 3, Dword = 4, MultiString = 7, Qword = 11 };

struct RegValue {
  RegType type = RegType::None;
  std::string text;            // String, ExpandString, MultiString (NUL-separated)
  uint32_t dword = 0;          // Dword
  std::vector<uint8_t> bytes;  // raw data for every type
};

class IRegKey {
 public:
  virtual ~IRegKey() = default;
  virtual std::optional<RegValue> Query(const std::string& valueName) = 0;
  virtual bool SetString(const std::string& valueName, const std::string& text, RegType type = RegType::String) = 0;
  virtual bool SetDword(const std::string& valueName, uint32_t value) = 0;
  virtual bool SetBinary(const std::string& valueName, const std::vector<uint8_t>& data) = 0;
  virtual bool DeleteValue(const std::string& valueName) = 0;
  virtual std::vector<std::string> SubKeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
};

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // Opens an existing key (read-only or with full access); nullptr when it does not open.
  virtual std::unique_ptr<IRegKey> Open(RegRoot root, const std::string& path, bool write, bool view64) = 0;
  // Opens with full access, creating the key and its missing parents.
  // `created` (optional) tells whether the key itself was new.
  virtual std::unique_ptr<IRegKey> Create(RegRoot root, const std::string& path, bool view64,
                                          bool* created = nullptr) = 0;
  // Deletes a key that has no sub-keys.
  virtual bool DeleteKey(RegRoot root, const std::string& path, bool view64) = 0;
};

// ---------------------------------------------------------------- INI files

// The private-profile rules: section and key names ignore letter case, values
// are trimmed and lose one pair of enclosing quotes, a value is cut to 2047
// characters, a missing file or key yields the default.
class IProfile {
 public:
  virtual ~IProfile() = default;
  virtual std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                                 const std::string& defaultValue) = 0;
  // Key names of a section in file order, as far as they fit into 16384 bytes
  // with a zero byte after each.
  virtual std::vector<std::string> ReadKeys(const std::string& file, const std::string& section) = 0;
  virtual std::vector<std::string> ReadSections(const std::string& file) = 0;
  virtual bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  // Removes one key of a section; a missing file, section or key is no failure.
  virtual bool RemoveKey(const std::string& file, const std::string& section, const std::string& key) = 0;
  // Removes a whole section with its keys.
  virtual bool RemoveSection(const std::string& file, const std::string& section) = 0;
  // A read answered from a document the engine holds in memory (its file read
  // once). Nothing to do for the system; the fake counts it with its own
  // reads, so that a budget of reads bounds the work on such a document too.
  virtual void NoteReadInMemory() {}
};

// ---------------------------------------------------------------- cabinets

struct CabResult {
  CabResult(bool ok = false, std::string error = {}, std::vector<std::string> written = {})
      : ok(ok), error(std::move(error)), written(std::move(written)) {}
  bool ok = false;
  std::string error;  // for the log of a developer, never shown to the user
  // The stored names of the files it made in the folder ('\\' between
  // folder parts), also when it failed part way.
  std::vector<std::string> written;
};

class ICabinets {
 public:
  virtual ~ICabinets() = default;
  // Extracts every file of the cabinet into the folder (with or without a
  // trailing backslash), creating missing folders, applying stored date, time
  // and attributes and replacing an existing read-only file. A stored name that
  // is absolute or climbs out of the folder fails the extraction.
  virtual CabResult Extract(const std::string& cabinetPath, const std::string& folder) = 0;
  // The same for a cabinet that lies `size` bytes long at `offset` of an open
  // file (a payload cabinet inside the setup file), read in place: nothing
  // is copied out first. The file's position afterwards is undefined.
  virtual CabResult ExtractFrom(IReadFile& source, int64_t offset, int64_t size, const std::string& folder) = 0;
};

// ---------------------------------------------------------------- system facts

// The version the system reports to the program (the basic version query,
// which carries no product type).
struct OsVersion {
  uint32_t major = 0, minor = 0;
  uint32_t platformId = 0;  // 1 Windows 9x, 2 NT
};

// A group of an access token: its SID as text ("S-1-5-32-544") and its
// SE_GROUP_* attributes.
struct TokenGroup {
  std::string sid;
  uint32_t attributes = 0;
};

struct ProcessEntry {
  std::string exeName;  // as the process list reports it (a full path on 9x)
  uint32_t id = 0;
};

// A started program.
class IProcess {
 public:
  virtual ~IProcess() = default;
  // Waits at most `milliseconds` (kWaitForever: no limit); true once it ended.
  virtual bool Wait(uint32_t milliseconds) = 0;
  static constexpr uint32_t kWaitForever = 0xFFFFFFFF;
};

// Work to run beside the thread that starts it (ISystem::RunBeside).
class IWork {
 public:
  virtual void Run() = 0;

 protected:
  ~IWork() = default;
};

// Work running beside the thread that started it. Destroying the task waits
// for it as Wait does.
class ITask {
 public:
  virtual ~ITask() = default;
  // Returns once the work has ended; everything it wrote is then seen.
  virtual void Wait() = 0;
};

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual std::string ModulePath() = 0;              // full path of the running program
  virtual std::vector<std::string> Arguments() = 0;  // command-line arguments, program not included
  virtual std::string TempPath() = 0;                // as the system returns it, trailing "\" included
  virtual std::string WindowsFolder() = 0;
  virtual std::string SystemFolder() = 0;
  virtual std::optional<std::string> SpecialFolder(int csidl) = 0;
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
  virtual uint16_t SystemDefaultLangId() = 0;
  virtual LocalDateTime Now() = 0;
  virtual std::string FormatShortDate(const LocalDateTime& when) = 0;  // user's locale
  virtual std::string FormatLongTime(const LocalDateTime& when) = 0;   // user's locale
  virtual uint32_t RandomSeed() = 0;                                   // from the clock on Windows, fixed in tests
  virtual void SleepMs(uint32_t milliseconds) = 0;
  // Starts `work` on a thread of its own. It may use only what nothing else
  // uses until the task is waited for, and must not throw. Where no thread
  // can be started (and in the fake) it is done before this returns.
  virtual std::unique_ptr<ITask> RunBeside(IWork& work) = 0;
  // Whether the calling thread's token has the built-in group
  // S-1-5-32-<groupRid> enabled, as CheckTokenMembership answers (false when
  // the call fails); nullopt on systems without that check (Windows NT 4).
  virtual std::optional<bool> TokenMembership(uint32_t groupRid) = 0;
  // The groups of the calling thread's token, or of the process's when the
  // thread has none; nullopt when the token cannot be read.
  virtual std::optional<std::vector<TokenGroup>> TokenGroups() = 0;
  // File-system redirection of a 32-bit process on 64-bit Windows.
  virtual bool DisableFsRedirection(void** oldState) = 0;
  virtual bool RevertFsRedirection(void* oldState) = 0;
  // Asks Windows to restart the computer (EWX_REBOOT); false when refused.
  virtual bool RequestRestart() = 0;
  // Enables the shutdown privilege in the process's own token; false when the
  // token cannot be opened or the privilege not enabled.
  virtual bool EnableShutdownPrivilege() = 0;
  // nullopt when the system does not answer.
  virtual std::optional<OsVersion> Version() = 0;
  // A 32-bit process on 64-bit Windows; false where the system cannot tell.
  virtual bool IsWow64() = 0;
  // The running processes; nullopt when no process list can be taken.
  virtual std::optional<std::vector<ProcessEntry>> RunningProcesses() = 0;
  // Whether the address opens within `timeoutMs` (the system's proxy
  // settings apply); false when it fails or takes longer.
  virtual bool UrlOpens(const std::string& url, uint32_t timeoutMs) = 0;
  // Starts `commandLine` (program and arguments as one text) with the show
  // mode, in `folder` (empty: the setup's own); nullptr when it did not start.
  virtual std::unique_ptr<IProcess> StartProcess(const std::string& commandLine, const std::string& folder,
                                                 int showMode) = 0;
  // Asks the processes of that name to close their top-level windows; returns at once.
  virtual void AskProcessesToClose(const std::string& exeName) = 0;
  // Ends the processes of that name; false when one could not be ended.
  virtual bool EndProcesses(const std::string& exeName) = 0;
  virtual uint32_t ProcessId() = 0;  // of the running program
  // Waits until the process ends or the time runs out; true when it is gone.
  virtual bool WaitForProcessEnd(uint32_t processId, uint32_t timeoutMs) = 0;
};

// ---------------------------------------------------------------- shell

// What a shell link (.lnk) holds. An empty working folder or icon file is
// left unset on the link; the show command is an SW_ value.
struct ShellLinkData {
  std::string target;
  std::string arguments;
  std::string description;
  std::string workingFolder;
  std::string iconFile;
  int iconIndex = 0;
  int showCommand = 1;
};

// Show-window values handed to started programs.
enum ShowMode : int { kShowWindowHide = 0, kShowWindowNormal = 1, kShowWindowMinimized = 2, kShowWindowMaximized = 3 };

// What loading a COM server and calling its registration entry point gave.
enum class ComRegistration { NotLoaded, NoEntryPoint, Registered, Refused };

class IShell {
 public:
  virtual ~IShell() = default;
  virtual bool AddFontResourceFile(const std::string& path) = 0;
  virtual bool RemoveFontResourceFile(const std::string& path) = 0;
  virtual void BroadcastFontChange() = 0;
  virtual void BroadcastSettingChange(const std::string& area) = 0;  // WM_SETTINGCHANGE, 5 s time-out
  // Loads the library, calls DllUnregisterServer when exported, frees it; all failures ignored.
  virtual void UnregisterComServer(const std::string& path) = 0;
  // Opens a program, document or web address with the verb "open", shown
  // normally, without waiting; empty parameters or folder are passed as none.
  virtual bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                         int showMode = kShowWindowNormal) = 0;
  // Builds a link with the shell's link object and saves it as `path`,
  // replacing a file of that name; false when the object cannot be made or
  // the file not saved.
  virtual bool SaveShellLink(const std::string& path, const ShellLinkData& link) = 0;
  // Tells the shell that file associations changed.
  virtual void NotifyAssociationsChanged() = 0;
  // Removes the registration of the type library in the file; false when it
  // cannot be loaded or unregistered.
  virtual bool UnregisterTypeLibrary(const std::string& path) = 0;
  // Makes the picture the desktop wallpaper (empty: none) for this user and
  // tells the running programs.
  virtual bool SetDesktopWallpaper(const std::string& path) = 0;
  // Loads the library by its full path and calls DllRegisterServer; a
  // refusal is asked once more. Refused: both calls failed.
  virtual ComRegistration RegisterComServer(const std::string& path) = 0;
  // LoadTypeLib + RegisterTypeLib with the file's folder as help folder;
  // false when the type library does not load or does not register.
  virtual bool RegisterTypeLibrary(const std::string& path) = 0;
};

// ---------------------------------------------------------------- dialogs

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class MsgIcon { None, Error, Warning, Question, Information };
enum class MsgResult { None, Ok, Cancel, Abort, Retry, Ignore, Yes, No };
enum class OverwriteAnswer { Yes, No, NoToAll, YesToAll, Closed };

struct MessageRequest {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  int defaultButton = 1;       // 1-based
  bool ownedByWindow = false;  // false: no owner window
};

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual MsgResult ShowMessage(const MessageRequest& request) = 0;
  // The four-button overwrite question (warning type, caption "Warning").
  virtual OverwriteAnswer AskOverwrite(const std::string& text) = 0;
  // Lets the window process pending messages (repaint, button clicks).
  virtual void ProcessMessages() = 0;
  // The system folder browser, owned by the window, opened at `startFolder`:
  // the file-system path of the picked folder (possibly ending in a backslash),
  // "" for a picked folder that has none, nullopt when the user cancels.
  virtual std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& startFolder) = 0;
  // The open-file dialog (an existing file must be chosen), starting at
  // `fileName`; the chosen file's full path, nullopt when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const std::string& filter, const std::string& fileName) = 0;
};

// ---------------------------------------------------------------- all of it

struct Platform {
  IFileSystem& files;
  IRegistry& registry;
  IProfile& profile;
  ICabinets& cabinets;
  ISystem& system;
  IShell& shell;
  IDialogs& dialogs;
};

}  // namespace kw
