// The journal of changes the fake machine went through: every fake service
// notes here each change made through the platform interfaces (a file
// written, a registry value set, a message box shown...), in the order they
// happened. Arranging a test's machine through the fakes' own helpers (PutFile,
// PutString...) is not a change and is not noted. The dry run prints this
// journal; tests may assert on it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw::fake {

// The kinds of change, as the journal names them.
namespace change {
inline constexpr const char* kFolderCreated = "folder created";
inline constexpr const char* kFolderRemoved = "folder removed";
inline constexpr const char* kFileWritten = "file written";
inline constexpr const char* kFileCopied = "file copied";
inline constexpr const char* kFileDeleted = "file deleted";
inline constexpr const char* kAttributesSet = "attributes set";
inline constexpr const char* kRegistryKeyCreated = "registry key created";
inline constexpr const char* kRegistryKeyDeleted = "registry key deleted";
inline constexpr const char* kRegistryValueSet = "registry value set";
inline constexpr const char* kRegistryValueDeleted = "registry value deleted";
inline constexpr const char* kIniValueWritten = "INI value written";
inline constexpr const char* kFontAdded = "font added";
inline constexpr const char* kFontRemoved = "font removed";
inline constexpr const char* kBroadcast = "broadcast";
inline constexpr const char* kComServerUnregistered = "COM server unregistered";
inline constexpr const char* kComServerRegistered = "COM server registered";
inline constexpr const char* kTypeLibraryRegistered = "type library registered";
inline constexpr const char* kTypeLibraryUnregistered = "type library unregistered";
inline constexpr const char* kWallpaperSet = "wallpaper set";
inline constexpr const char* kOpened = "opened";
inline constexpr const char* kShortcutSaved = "shortcut saved";
inline constexpr const char* kShellNotified = "shell notified";
inline constexpr const char* kProgramStarted = "program started";
inline constexpr const char* kProgramAwaited = "program awaited";
inline constexpr const char* kRestartRequested = "restart requested";
inline constexpr const char* kMessageBox = "message box";
inline constexpr const char* kOverwriteQuestion = "overwrite question";
inline constexpr const char* kOpenFileDialog = "open-file dialog";
// Set from outside the fakes: where the setup is at (start-up, a stage of the run).
inline constexpr const char* kStage = "stage";
}  // namespace change

struct ChangeEvent {
  std::string kind;     // one of change::k...
  std::string subject;  // what changed: a path, a registry key, a box's text
  std::vector<std::pair<std::string, std::string>> details;  // in a fixed order per kind

  // The detail's value, empty when the event has none of that name.
  std::string Detail(const std::string& name) const;
};

class ChangeJournal {
 public:
  void Record(std::string kind, std::string subject,
              std::vector<std::pair<std::string, std::string>> details = {});
  const std::vector<ChangeEvent>& Events() const { return events_; }
  void Clear() { events_.clear(); }

  // While one lives, nothing is recorded: an operation built from others (a
  // copy writes a file, a profile write rewrites its file) notes itself once.
  class Quiet {
   public:
    explicit Quiet(ChangeJournal* journal) : journal_(journal) {
      if (journal_) ++journal_->quiet_;
    }
    ~Quiet() {
      if (journal_) --journal_->quiet_;
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    ChangeJournal* journal_;
  };

 private:
  std::vector<ChangeEvent> events_;
  int quiet_ = 0;
};

// Records when the journal is set; fakes hold a journal pointer that may be null.
inline void Note(ChangeJournal* journal, std::string kind, std::string subject,
                 std::vector<std::pair<std::string, std::string>> details = {}) {
  if (journal) journal->Record(std::move(kind), std::move(subject), std::move(details));
}

}  // namespace kw::fake
