// [Others]: installed files that need one more system action: a font made
// available, a COM server or type library registered, a screensaver
// installed, a picture set as the desktop wallpaper.
#include <vector>

#include "engine/action_errors.h"
#include "engine/font_names.h"
#include "engine/launch_target.h"
#include "engine/record_actions.h"
#include "engine/uninstall_data.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr size_t kItemFields = 3;
constexpr const char* kFileNotFound = "File not found:<#>%s";
constexpr const char* kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kScreenSaverInstaller = "rundll32.exe";
constexpr const char* kScreenSaverParameters = "desk.cpl,InstallScreenSaver ";

// What differs between the kinds that share the checked frame.
struct ItemKind {
  const char* name;        // the record's kind, upper-cased
  int taskKey;             // [Install] text shown first; 0: LTask unchanged
  int messageKey;          // [Messages] text of a failed action; 0: none
  const char* section;     // of the uninstall data
  const char* missingLog;  // log prefix of a missing file
  const char* failedLog;   // log prefix of a failed action
  bool keepApplies;        // Keep "YES" leaves the item out of the uninstall data
};

constexpr ItemKind kFont{"FONT", 7, 21, uninstall_data::kFonts, "Error font file: ", "Error font: ", true};
constexpr ItemKind kActiveX{
    "DLL/ACTIVEX", 8, 22, uninstall_data::kActiveX, "Error activex file: ", "Error activex: ", true};
constexpr ItemKind kTypeLibrary{
    "TYPE LIBRARY", 9, 23, uninstall_data::kTypeLibrary, "Error tlb file: ", "Error tlb: ", true};
constexpr ItemKind kScreenSaver{"SCREENSAVER", 0, 0, uninstall_data::kScreenSaver, "Error src file: ", "", false};
constexpr ItemKind kWallpaper{"WALLPAPER", 0, 0, uninstall_data::kWallpaper, "", "", false};

void RecordItem(TForm1& form, const ItemKind& kind, const std::string& path, bool keep) {
  if (form.state.uninstall && !(kind.keepApplies && keep)) AddUninstallEntry(form, kind.section, path);
}

// Adds the font for this session, tells the running programs, and lists it
// under the Fonts key so that it is there again after a restart: per machine,
// or, without the rights for that, for the user.
bool RegisterFont(TForm1& form, const std::string& path) {
  if (!form.os.shell.AddFontResourceFile(path)) return false;
  form.os.shell.BroadcastFontChange();
  const std::string name = FontRegistryName(form.os.files, path);
  for (const RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    auto key = form.os.registry.Create(root, kFontsKey, form.state.x64);
    if (key && key->SetString(name, path)) return true;
  }
  return false;
}

// A server that does not load, has no entry point or refuses twice is not
// registered, and says so.
bool RegisterActiveX(TForm1& form, const std::string& path, bool& record) {
  const ComRegistration result = form.os.shell.RegisterComServer(path);
  // What a refusing server registered before it failed is still undone by
  // the uninstaller.
  record = result == ComRegistration::Registered || result == ComRegistration::Refused;
  return result == ComRegistration::Registered;
}

bool AddScreenSaver(TForm1& form, const std::string& path) {
  // The system's own program, never one found first on the search path.
  form.os.shell.ShellOpen(form.os.system.SystemFolder() + "\\" + kScreenSaverInstaller, kScreenSaverParameters + path,
                          "", kShowWindowNormal);
  return true;
}

// The frame of the kinds that act on an existing file: redirection off for a
// 64-bit setup, the file's existence checked, a failure reported.
void ApplyCheckedItem(TForm1& form, const ItemKind& kind, const std::string& path, bool keep) {
  const RedirectionOff redirection(form.os.system, form.state.x64);
  if (!form.os.files.FileExists(path)) {
    ReportActionFailure(form, kind.missingLog + path, FormatText(kFileNotFound, path));
    return;
  }
  bool done = false, record = false;
  if (&kind == &kFont) {
    done = record = RegisterFont(form, path);
  } else if (&kind == &kActiveX) {
    done = RegisterActiveX(form, path, record);
  } else if (&kind == &kTypeLibrary) {
    done = record = form.os.shell.RegisterTypeLibrary(path);
  } else {
    done = record = AddScreenSaver(form, path);
  }
  if (record) RecordItem(form, kind, path, keep);
  if (!done) ReportActionFailure(form, kind.failedLog + path, MessageText(form, kind.messageKey, "", path));
}

// No frame: the path is written as it is, and a failure passes silently.
void SetWallpaper(TForm1& form, const std::string& path) {
  auto key = form.os.registry.Create(RegRoot::CurrentUser, kDesktopKey, false);
  if (!key || !key->SetString("Wallpaper", path) || !key->SetString("TileWallpaper", "0")) return;
  key.reset();
  form.os.shell.SetDesktopWallpaper(path);
  RecordItem(form, kWallpaper, path, false);
}

// One [Others] record, its path expanded.
struct InstallItemRecord {
  const ItemKind* kind = nullptr;  // null for a kind this setup does not know
  std::string path;
  bool keep = false;  // the uninstaller leaves the item registered
};

std::optional<InstallItemRecord> ParseInstallItem(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kItemFields) return std::nullopt;
  InstallItemRecord record{nullptr, ExpandPlaceholders(form, fields[1]), IsYes(fields[2])};
  const std::string kind = ToUpper(fields[0]);
  for (const ItemKind* item : {&kFont, &kActiveX, &kTypeLibrary, &kScreenSaver, &kWallpaper}) {
    if (kind == item->name) record.kind = item;
  }
  return record;
}

}  // namespace

void ApplyInstallItem(TForm1& form, const std::string& text) {
  const std::optional<InstallItemRecord> item = ParseInstallItem(form, text);
  if (!item) return;
  if (item->kind == &kWallpaper) {
    SetWallpaper(form, item->path);
  } else if (item->kind) {
    if (item->kind->taskKey != 0) form.LTask.SetText(LanguageText(form, "Install", item->kind->taskKey, ""));
    ApplyCheckedItem(form, *item->kind, item->path, item->keep);
  }
  form.os.dialogs.ProcessMessages();
}

}  // namespace kw
