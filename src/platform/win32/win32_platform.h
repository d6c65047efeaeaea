// The Windows implementation of the platform interfaces, on the ANSI API.
#pragma once

#include <windows.h>

#include <map>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace kw::win {

class WinFileSystem final : public IFileSystem {
 public:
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
  std::optional<int64_t> FreeBytes(const std::string& root) override;  // folder_browser.cpp
  bool RemoveAtRestart(const std::string& path) override;
};

class WinRegistry final : public IRegistry {
 public:
  std::unique_ptr<IRegKey> Open(RegRoot root, const std::string& path, bool write, bool view64) override;
  std::unique_ptr<IRegKey> Create(RegRoot root, const std::string& path, bool view64, bool* created = nullptr) override;
  bool DeleteKey(RegRoot root, const std::string& path, bool view64) override;
};

class WinProfile final : public IProfile {
 public:
  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  std::vector<std::string> ReadKeys(const std::string& file, const std::string& section) override;
  std::vector<std::string> ReadSections(const std::string& file) override;
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override;
  bool RemoveKey(const std::string& file, const std::string& section, const std::string& key) override;
  bool RemoveSection(const std::string& file, const std::string& section) override;
};

class WinCabinets final : public ICabinets {
 public:
  WinCabinets();
  WinCabinets(const WinCabinets&) = delete;
  WinCabinets& operator=(const WinCabinets&) = delete;
  ~WinCabinets() override;
  CabResult Extract(const std::string& cabinetPath, const std::string& folder) override;
  CabResult ExtractFrom(IReadFile& source, int64_t offset, int64_t size, const std::string& folder) override;

 private:
  struct Fdi;  // cabinet.dll's functions and the extraction context
  // The context, made at the first extraction; null when cabinet.dll or its
  // functions are missing (`error` says why).
  Fdi* Context(std::string& error);
  // Extracts the cabinet that the FDI open callback finds under `cabFolder`
  // + `cabName` into `folder`.
  CabResult Run(std::string cabName, std::string cabFolder, const std::string& folder);

  // cabinet.dll and one extraction context stay from the first extraction
  // on: a setup extracts one cabinet per payload file.
  LibraryHandle library_;
  std::unique_ptr<Fdi> fdi_;
};

class WinSystem final : public ISystem {
 public:
  std::string ModulePath() override;
  std::vector<std::string> Arguments() override;
  std::string TempPath() override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  std::optional<std::string> SpecialFolder(int csidl) override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  uint16_t SystemDefaultLangId() override;
  LocalDateTime Now() override;
  std::string FormatShortDate(const LocalDateTime& when) override;
  std::string FormatLongTime(const LocalDateTime& when) override;
  uint32_t RandomSeed() override;
  void SleepMs(uint32_t milliseconds) override;
  std::unique_ptr<ITask> RunBeside(IWork& work) override;
  std::optional<bool> TokenMembership(uint32_t groupRid) override;
  std::optional<std::vector<TokenGroup>> TokenGroups() override;
  bool DisableFsRedirection(void** oldState) override;
  bool RevertFsRedirection(void* oldState) override;
  bool RequestRestart() override;                                        // finish_actions.cpp
  bool EnableShutdownPrivilege() override;                               // finish_actions.cpp
  std::optional<OsVersion> Version() override;                           // system_facts.cpp
  bool IsWow64() override;                                               // system_facts.cpp
  std::optional<std::vector<ProcessEntry>> RunningProcesses() override;  // system_facts.cpp
  bool UrlOpens(const std::string& url, uint32_t timeoutMs) override;    // system_facts.cpp
  std::unique_ptr<IProcess> StartProcess(const std::string& commandLine, const std::string& folder,
                                         int showMode) override;  // system_facts.cpp
  // processes.cpp
  void AskProcessesToClose(const std::string& exeName) override;
  bool EndProcesses(const std::string& exeName) override;
  uint32_t ProcessId() override;
  bool WaitForProcessEnd(uint32_t processId, uint32_t timeoutMs) override;

 private:
  // Each shell folder found is looked up once: under Wine a look-up walks
  // the folder's path and reads a desktop.ini in each of its folders.
  std::map<int, std::string> specialFolders_;
};

class WinShell final : public IShell {
 public:
  bool AddFontResourceFile(const std::string& path) override;
  bool RemoveFontResourceFile(const std::string& path) override;
  void BroadcastFontChange() override;
  void BroadcastSettingChange(const std::string& area) override;
  void UnregisterComServer(const std::string& path) override;
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                 int showMode = kShowWindowNormal) override;                        // finish_actions.cpp
  bool SaveShellLink(const std::string& path, const ShellLinkData& link) override;  // shell_links.cpp
  void NotifyAssociationsChanged() override;                                        // shell_links.cpp
  bool UnregisterTypeLibrary(const std::string& path) override;
  bool SetDesktopWallpaper(const std::string& path) override;
  ComRegistration RegisterComServer(const std::string& path) override;
  bool RegisterTypeLibrary(const std::string& path) override;
};

// Something that owns the main window and may need to handle a message
// dispatched while the dialogs pump (see ProcessMessages).
class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  // The main window, made first if it is not there yet; null when it
  // cannot be made.
  virtual HWND MainWindow() = 0;
  // True when the message was a dialog-navigation key handled by the window.
  virtual bool PreTranslate(MSG& message) = 0;
  // Re-raises an exit requested inside a window procedure.
  virtual void RaisePendingExit() = 0;
};

class WinDialogs final : public IDialogs {
 public:
  MsgResult ShowMessage(const MessageRequest& request) override;
  OverwriteAnswer AskOverwrite(const std::string& text) override;
  void ProcessMessages() override;
  std::optional<std::string> BrowseForFolder(const std::string& title,
                                             const std::string& startFolder) override;  // folder_browser.cpp
  std::optional<std::string> ChooseOpenFile(const std::string& filter, const std::string& fileName) override;

  void SetWindow(IMessageFilter* window) { window_ = window; }

 private:
  HWND Owner() const;
  IMessageFilter* window_ = nullptr;
  static constexpr DWORD kPumpIntervalMs = 10;
  bool pumpedOnce_ = false;
  DWORD lastPump_ = 0;
};

// Every service, ready to hand to the engine as a Platform.
struct WinPlatform {
  WinFileSystem files;
  WinRegistry registry;
  WinProfile profile;
  WinCabinets cabinets;
  WinSystem system;
  WinShell shell;
  WinDialogs dialogs;

  Platform AsPlatform() { return Platform{files, registry, profile, cabinets, system, shell, dialogs}; }
};

}  // namespace kw::win
