// Files and folders. A file in use goes at the next restart; a folder goes
// only when it is empty (or holds only what goes at the restart), deepest
// first, and never when it is one of the protected folders.
#include <algorithm>

#include "base/text_util.h"
#include "uninstall/undo_actions.h"

namespace kw::uninstall {

namespace {

void RemoveAtRestart(UninstallState& state, const std::string& path, const std::string& normalised) {
  state.restartNeeded = true;
  state.removedAtRestart.insert(normalised);
  LogLine(state, "Removed at the next restart: " + path);
}

// Everything left in the folder is already due for removal at the restart.
bool OnlyPendingLeft(UninstallState& state, const std::string& folder) {
  const std::vector<DirEntry> entries = state.os.files.List(JoinPath(folder, "*.*"));
  if (entries.empty()) return false;
  return std::all_of(entries.begin(), entries.end(), [&](const DirEntry& entry) {
    const auto normalised = ProtectedPaths::Normalise(JoinPath(folder, entry.name));
    return normalised && state.removedAtRestart.count(*normalised) != 0;
  });
}

// An empty folder may be held for a moment by a process that has just
// ended, such as the console host of a command run before the
// uninstallation in that very folder; it is tried again a bounded number of
// times before it counts as failed.
constexpr int kFolderAttempts = 40;
constexpr uint32_t kFolderRetryMs = 250;

bool RemoveEmptyFolder(UninstallState& state, const std::string& folder) {
  IFileSystem& files = state.os.files;
  for (int attempt = 1;; ++attempt) {
    if (files.RemoveFolder(folder)) return true;
    if (attempt == kFolderAttempts || !files.List(JoinPath(folder, "*.*")).empty()) return false;
    state.os.system.SleepMs(kFolderRetryMs);
  }
}

size_t Depth(const std::string& normalised) {
  return static_cast<size_t>(std::count(normalised.begin(), normalised.end(), '\\'));
}

}  // namespace

void UndoFile(UninstallState& state, const std::string& line) {
  const std::optional<std::string> normalised = ProtectedPaths::Normalise(line);
  if (!normalised || state.guard.Refuses(line)) {
    Fail(state, "Refused file: ", line);
    return;
  }
  const RedirectionOff redirection(state.os.system, state.facts.x64);
  IFileSystem& files = state.os.files;
  if (!files.FileExists(line)) return;
  if (const std::optional<uint32_t> attributes = files.Attributes(line); attributes && (*attributes & kAttrReadOnly))
    files.SetAttributes(line, *attributes & ~static_cast<uint32_t>(kAttrReadOnly));
  if (files.RemoveFile(line)) {
    LogLine(state, "File removed: " + line);
  } else if (files.RemoveAtRestart(line)) {
    RemoveAtRestart(state, line, *normalised);
  } else {
    Fail(state, "Error file: ", line);
  }
}

void RemoveFolders(UninstallState& state, const std::vector<std::string>& lines) {
  struct Folder {
    std::string path, normalised;
  };
  // Latest first, then the deepest first; each folder once.
  std::vector<Folder> folders;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string path = WithoutTrailingBackslash(*it);
    const std::optional<std::string> normalised = ProtectedPaths::Normalise(path);
    if (!normalised || state.guard.Refuses(path)) {
      Fail(state, "Refused folder: ", *it);
      continue;
    }
    const bool seen = std::any_of(folders.begin(), folders.end(),
                                  [&](const Folder& folder) { return folder.normalised == *normalised; });
    if (!seen) folders.push_back({path, *normalised});
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Folder& a, const Folder& b) { return Depth(a.normalised) > Depth(b.normalised); });

  const RedirectionOff redirection(state.os.system, state.facts.x64);
  IFileSystem& files = state.os.files;
  for (const Folder& folder : folders) {
    if (!files.FolderExists(folder.path)) continue;
    if (RemoveEmptyFolder(state, folder.path)) {
      LogLine(state, "Folder removed: " + folder.path);
    } else if (OnlyPendingLeft(state, folder.path)) {
      if (files.RemoveAtRestart(folder.path)) {
        RemoveAtRestart(state, folder.path, folder.normalised);
      } else {
        Fail(state, "Error dir: ", folder.path);
      }
    } else if (!files.List(JoinPath(folder.path, "*.*")).empty()) {
      LogLine(state, "Folder kept, not empty: " + folder.path);
    } else {
      Fail(state, "Error dir: ", folder.path);
    }
  }
}

}  // namespace kw::uninstall
