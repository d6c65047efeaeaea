// Shell services for the tests: everything is recorded, nothing happens.
#pragma once

#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/change_journal.h"
#include "platform/fake/fake_file_system.h"
#include "platform/platform.h"

namespace kw::fake {

class FakeShell : public IShell {
 public:
  bool AddFontResourceFile(const std::string& path) override {
    if (addFontFails) return false;
    // As on Windows, an added font's file stays open until it is removed.
    if (files != nullptr) files->HoldOpen(path);
    fontsAdded.push_back(path);
    Note(journal, change::kFontAdded, path);
    return true;
  }
  bool RemoveFontResourceFile(const std::string& path) override {
    if (removeFontFails) return false;
    if (files != nullptr) files->ReleaseHold(path);
    fontsRemoved.push_back(path);
    Note(journal, change::kFontRemoved, path);
    return true;
  }
  void BroadcastFontChange() override {
    broadcasts.push_back(kFontChange);
    Note(journal, change::kBroadcast, kFontChange);
  }
  void BroadcastSettingChange(const std::string& area) override {
    broadcasts.push_back(area);
    Note(journal, change::kBroadcast, "WM_SETTINGCHANGE", {{"area", area}});
  }
  void UnregisterComServer(const std::string& path) override {
    unregistered.push_back(path);
    Note(journal, change::kComServerUnregistered, path);
  }
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                 int showMode = kShowWindowNormal) override {
    opened.push_back({file, parameters, folder, showMode});
    Note(journal, change::kOpened, file,
         {{"parameters", parameters}, {"folder", folder}, {"show", std::to_string(showMode)}});
    return shellOpenWorks;
  }
  // A server gives what `comServers` holds for its path, else
  // `comServerDefault`.
  ComRegistration RegisterComServer(const std::string& path) override {
    const auto it = comServers.find(path);
    const ComRegistration result = it == comServers.end() ? comServerDefault : it->second;
    if (result != ComRegistration::NotLoaded) registered.push_back(path);
    // A server that refused has still run its own registration code.
    if (result == ComRegistration::Registered || result == ComRegistration::Refused) {
      Note(journal, change::kComServerRegistered, path,
           {{"result", result == ComRegistration::Registered ? "registered" : "refused twice"}});
    }
    return result;
  }
  bool RegisterTypeLibrary(const std::string& path) override {
    if (brokenTypeLibraries.count(path) != 0) return false;
    typeLibrariesRegistered.push_back(path);
    Note(journal, change::kTypeLibraryRegistered, path);
    return true;
  }

  // Saves a small stand-in file through `files` when set (so a missing
  // folder or an injected fault fails the save) and keeps the link.
  bool SaveShellLink(const std::string& path, const ShellLinkData& link) override {
    const bool existed = files != nullptr && files->FileExists(path);
    if (files != nullptr) {
      // The link is the change, not the stand-in file written for it.
      const ChangeJournal::Quiet quiet(journal);
      std::unique_ptr<IWriteFile> file = files->CreateForWrite(path);
      const std::string bytes = "link to " + link.target;
      if (!file || !file->Write(bytes.data(), bytes.size()) || !file->Close()) return false;
    }
    links.push_back({path, link});
    Note(journal, change::kShortcutSaved, path,
         {{"target", link.target}, {"arguments", link.arguments}, {"description", link.description},
          {"working folder", link.workingFolder}, {"icon file", link.iconFile},
          {"icon index", std::to_string(link.iconIndex)}, {"show command", std::to_string(link.showCommand)},
          {"replaced", existed ? "yes" : "no"}});
    return true;
  }
  void NotifyAssociationsChanged() override {
    ++associationNotices;
    Note(journal, change::kShellNotified, "file associations changed");
  }
  bool UnregisterTypeLibrary(const std::string& path) override {
    typeLibrariesUnregistered.push_back(path);
    if (typeLibraryUnregisterWorks) Note(journal, change::kTypeLibraryUnregistered, path);
    return typeLibraryUnregisterWorks;
  }
  bool SetDesktopWallpaper(const std::string& path) override {
    wallpapers.push_back(path);
    Note(journal, change::kWallpaperSet, path);  // an empty path takes the wallpaper away
    return true;
  }

  // How a font-change broadcast appears in `broadcasts`.
  static constexpr const char* kFontChange = "WM_FONTCHANGE";

  bool addFontFails = false;
  bool removeFontFails = false;
  std::vector<std::string> fontsAdded, fontsRemoved;
  std::vector<std::string> broadcasts;  // setting-change areas and kFontChange, in order
  std::vector<std::string> unregistered;
  struct Opened {
    std::string file, parameters, folder;
    int showMode = kShowWindowNormal;
  };
  std::vector<Opened> opened;  // ShellOpen calls in order
  bool shellOpenWorks = true;
  FakeFileSystem* files = nullptr;  // where links are saved and font files held open
  struct SavedLink {
    std::string path;
    ShellLinkData link;
  };
  std::vector<SavedLink> links;  // saved links in order
  int associationNotices = 0;
  // Where the calls are noted; none when null.
  ChangeJournal* journal = nullptr;
  std::vector<std::string> typeLibrariesUnregistered;
  bool typeLibraryUnregisterWorks = true;
  std::vector<std::string> wallpapers;  // SetDesktopWallpaper calls in order
  std::map<std::string, ComRegistration> comServers;  // path -> what registering it gives
  ComRegistration comServerDefault = ComRegistration::Registered;
  std::vector<std::string> registered;          // servers whose entry point was called
  std::set<std::string> brokenTypeLibraries;    // paths that do not load as type libraries
  std::vector<std::string> typeLibrariesRegistered;
};

}  // namespace kw::fake
