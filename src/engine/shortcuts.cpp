// The shortcut stage: one [Shortcuts] record at a time, honouring the
// program-menu choices, creating the folders a shortcut needs and saving the
// link through the shell.
#include "engine/action_errors.h"
#include "engine/path_folders.h"
#include "engine/record_actions.h"
#include "engine/uninstall_data.h"
#include "platform/ini_document.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "script/show_modes.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr size_t kShortcutFieldCount = 8;
constexpr const char* kProgramGroupMark = "<ProgramGroup>";
constexpr const char* kDesktopMark = "Desktop>";  // <Desktop> and <CommonDesktop>
constexpr const char* kQuickLaunchMark = "<QuickLaunch>";
constexpr const char* kErrorFile = "Error file: ";
constexpr int kLinkErrorMessage = 16;
constexpr const char* kLinkErrorFallback = "Error creating shortcut:";

// A link's show command: its program starts normally, maximised, or
// minimised without taking the focus (SW_SHOWMINNOACTIVE).
constexpr int kLinkMinimized = 7;

bool Unticked(const Control& box) { return box.Visible() && !box.Checked(); }

// The program-menu page's choices. The marks are found in any letter case,
// as start-up finds them when it decides which boxes to show: a record in
// capitals that made the desktop box appear must also obey it.
bool ShortcutIsDeclined(const TForm1& form, const std::string& record) {
  if (ContainsNoCase(record, kProgramGroupMark) && form.CheckBox2.Checked()) return true;
  if (ContainsNoCase(record, kDesktopMark) && Unticked(form.CheckDesktop)) return true;
  return ContainsNoCase(record, kQuickLaunchMark) && Unticked(form.CheckQuick);
}

int LinkShowCommand(const std::string& mode) {
  switch (ShowModeOf(mode)) {
    case kShowWindowMaximized:
      return kShowWindowMaximized;
    // A hidden start would leave a program nobody can reach: minimised instead.
    case kShowWindowMinimized:
    case kShowWindowHide:
      return kLinkMinimized;
    case kShowWindowNormal:
      break;
  }
  return kShowWindowNormal;
}

// One [Shortcuts] record: the link's path and what it holds, placeholders
// expanded.
struct ShortcutRecord {
  std::string path;
  ShellLinkData link;
};

std::optional<ShortcutRecord> ParseShortcutRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kShortcutFieldCount) return std::nullopt;
  ShortcutRecord record;
  record.path = ExpandPlaceholders(form, fields[0]);
  ShellLinkData& link = record.link;
  link.target = ExpandPlaceholders(form, fields[1]);
  link.description = ExpandPlaceholders(form, fields[2]);
  link.arguments = ExpandPlaceholders(form, fields[3]);
  link.workingFolder = ExpandPlaceholders(form, fields[4]);
  link.iconFile = ExpandPlaceholders(form, fields[5]);
  link.iconIndex = ParseInteger(fields[6]).value_or(0);
  link.showCommand = LinkShowCommand(fields[7]);
  return record;
}

}  // namespace

void ApplyShortcutRecord(TForm1& form, const std::string& text) {
  if (ShortcutIsDeclined(form, text)) return;
  std::optional<ShortcutRecord> record = ParseShortcutRecord(form, text);
  if (!record) return;
  const std::string& path = record->path;
  ShellLinkData& link = record->link;
  if (link.workingFolder.empty() && form.os.files.FileExists(link.target)) link.workingFolder = FolderOf(link.target);

  form.LFile.SetText(ShortenPath(path));
  if (!CreatePathFolders(form, path, true)) {
    form.state.errorsOccurred = true;
    return;
  }
  if (!form.os.shell.SaveShellLink(path, link)) {
    ReportActionFailure(form, kErrorFile + path, MessageText(form, kLinkErrorMessage, kLinkErrorFallback, path));
    return;
  }
  if (form.state.uninstall) AppendUninstallLine(form, CountedSection::Files, path);
  form.os.dialogs.ProcessMessages();
}

}  // namespace kw
