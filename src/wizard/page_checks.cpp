/*
 * Validates what the user entered on the user-information, destination and program-group pages
 * before Next leaves them. It also serves the destination page's Browse button, its free-space
 * labels and the program-group list. A check that refuses focuses the refused control, and for
 * folder and group problems it first shows a warning owned by the window. The destination check
 * compares the drive's free bytes with the script's FilesSize and, once it accepts, runs the
 * folder-select commands. FillProgramGroups resets the group list, and ListProgramMenuFolders
 * extends it at most once after each reset, guarded by programMenuListed.
 */
#include "wizard/page_checks.h"

#include <string_view>

#include "engine/commands.h"
#include "form/ask.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr const char* kDestinationSection = "DestinationFolder";
constexpr int kNoFolderTextKey = 1;
constexpr int kFreeSpaceTextKey = 6;
constexpr int kLowSpaceQuestionKey = 7;
constexpr const char* kShortcutsSection = "ShortcutsFolder";
constexpr int kNoGroupTextKey = 0;
constexpr const char* kBytesSuffix = " Byte(s)";

std::string Text(TForm1& form, const char* section, int key) {
  return ExpandPlaceholders(form, LanguageText(form, section, key));
}

// Message boxes of the pages belong to the window and carry its caption.
MsgResult Warn(TForm1& form, const std::string& text, MsgButtons buttons) {
  // A Yes/No box makes its second button the default; a single-button box defaults to its only
  // button.
  return Ask(form, {.text = text,
                    .caption = form.Form.Text(),
                    .buttons = buttons,
                    .icon = MsgIcon::Warning,
                    .defaultButton = buttons == MsgButtons::YesNo ? 2 : 1,
                    .ownedByWindow = true,
                    .silentAnswer = kAskedWhenSilent});
}

// Longest folder the system can create: room is left for an 8.3 file name.
constexpr size_t kMaxFolderLength = 247;
constexpr const char* kInvalidPathCharacters = "<>\"|?*";

// A folder the installation could never create is refused on the page, not
// after the user has clicked through to the installing page; so is a
// relative one ("Games\App"), which would land wherever the setup happens to
// run.
bool UsableFolder(const std::string& folder) {
  // For example, "C:\A|B" fails on the pipe and "C:\A:B" on a colon anywhere other than right
  // after the drive letter. Control characters below 0x20 are refused as well.
  if (folder.size() > kMaxFolderLength || !IsFullFolder(folder)) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(folder[i]);
    if (c < 0x20 || std::string_view(kInvalidPathCharacters).find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
    if (c == ':' && i != 1) return false;
  }
  return true;
}

// Accepts ASCII letters of either case, so a path such as "1:\x" gets no free-space check.
bool IsDriveLetter(char c) {
  const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper >= 'A' && upper <= 'Z';
}

// Everything before the last backslash; a drive root keeps its backslash.
std::string FolderPart(const std::string& path) {
  // "C:\Games\App" gives "C:\Games", "C:\App" gives "C:\", and "App" (no backslash) gives an empty
  // string.
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  return folder;
}

}  // namespace

bool CheckUserInformation(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  const struct {
    BoolKey shown, required;
    Control& edit;
  } fields[] = {{setup_key::InfoUserName, setup_key::InfoUserNameReq, form.EUser},
                {setup_key::InfoCompany, setup_key::InfoCompanyReq, form.ECompany},
                {setup_key::InfoCustom, setup_key::InfoCustomReq, form.ECustomInfo}};
  for (const auto& field : fields) {
    // Fields are checked in page order, and only the first blank required field is focused. A
    // field that is hidden or optional always passes, and whitespace alone counts as blank.
    if (ReadSetup(script, field.shown) && ReadSetup(script, field.required) && Trim(field.edit.Text()).empty()) {
      // The "*" on the label is the only hint.
      FocusIfPossible(field.edit);
      return false;
    }
  }
  return true;
}

bool CheckDestinationFolder(TForm1& form) {
  const std::string folder = Trim(form.Edit1.Text());
  // The trimmed text is written back, so the edit holds exactly the folder that was checked.
  form.Edit1.SetText(folder);
  if (folder.size() < 2 || !UsableFolder(folder)) {
    Warn(form, Text(form, kDestinationSection, kNoFolderTextKey), MsgButtons::Ok);
    FocusIfPossible(form.Edit1);
    return false;
  }
  // Only a folder that starts with a drive letter and colon gets the space check. DriveFreeSpace
  // yields 0 when its query fails, so any nonzero FilesSize then leads to the low-space question.
  if (folder[1] == ':' && IsDriveLetter(folder[0])) {
    const int64_t free = DriveFreeSpace(form, folder[0]);
    const int64_t needed = ReadSetup(form.state.setupScript, setup_key::FilesSize);
    if (free < needed) {
      form.LSpaceFree.SetText(ExpandPlaceholders(
          form, FormatText(LanguageText(form, kDestinationSection, kFreeSpaceTextKey), SizeText(free))));
      const std::string question = ExpandPlaceholders(
          form, FormatText(LanguageText(form, kDestinationSection, kLowSpaceQuestionKey), folder.substr(0, 2)));
      if (Warn(form, question, MsgButtons::YesNo) != MsgResult::Yes) {
        // Declining moves the focus to Browse so that another folder can be picked.
        FocusIfPossible(form.Button4);
        return false;
      }
    }
  }
  // Leaving the page forward is the moment of the commands that follow the
  // folder choice; they run again each time.
  RunFolderSelectCommands(form);
  return true;
}

bool CheckProgramGroup(TForm1& form) {
  if (!Trim(form.ComboBox1.Text()).empty()) return true;
  Warn(form, Text(form, kShortcutsSection, kNoGroupTextKey), MsgButtons::Ok);
  FocusIfPossible(form.ComboBox1);
  return false;
}

std::string SizeText(int64_t bytes) {
  const struct {
    int64_t unit;
    const char* suffix;
  } units[] = {{int64_t{1} << 30, " GB"}, {int64_t{1} << 20, " MB"}, {int64_t{1} << 10, " KB"}};
  for (const auto& u : units) {
    // Units are tried from largest to smallest, and the first with a whole quotient of at least
    // one wins. A negative count, or one below 1024, falls through to the plain byte text.
    if (bytes / u.unit > 0) {
      // The size in the unit with two decimals, as printf's "%.2f" writes
      // double(bytes) / unit: the unit is a power of two, so that quotient is
      // exact, and a tie rounds to the even last digit.
      const uint64_t size = static_cast<uint64_t>(static_cast<double>(bytes));
      const uint64_t unit = static_cast<uint64_t>(u.unit);
      // Whole units times 100, plus the floored hundredths of the remainder; the leftover rest
      // decides the rounding. Example: 1152 bytes is 1 KB with 128 left, and 12800/1024 gives 12,
      // so 112 hundredths with rest 512. That rest is exactly half of 1024 and 112 is even, so it
      // stays: "1.12 KB".
      uint64_t hundredths = size / unit * 100 + size % unit * 100 / unit;
      const uint64_t rest = size % unit * 100 % unit;
      if (rest * 2 > unit || (rest * 2 == unit && hundredths % 2 == 1)) ++hundredths;
      return std::to_string(hundredths / 100) + "." + ZeroPadded(static_cast<int64_t>(hundredths % 100), 2) + u.suffix;
    }
  }
  return std::to_string(bytes) + kBytesSuffix;
}

int64_t DriveFreeSpace(TForm1& form, char letter) {
  return form.os.files.FreeBytes(std::string(1, letter) + ":\\").value_or(0);
}

void ShowFreeSpace(TForm1& form, const std::string& folder) {
  // Unlike the destination check, this does not test whether the first character is a letter.
  const int64_t free = folder.size() >= 2 && folder[1] == ':' ? DriveFreeSpace(form, folder[0]) : 0;
  form.LSpaceFree.SetText(
      ExpandPlaceholders(form, FormatText(LanguageText(form, kDestinationSection, kFreeSpaceTextKey), SizeText(free))));
}

std::string BrowsedDestination(const std::string& picked, const std::string& appFolder, int mode) {
  std::string result;
  // Mode 0 appends the previous last component: "D:\Apps" with "MyApp" gives "D:\Apps\MyApp". Mode
  // 2 keeps only the drive root: "D:\Apps\Tools" gives "D:\". Any other mode takes the picked
  // folder as it is.
  if (mode == 0) {
    result = picked + "\\" + appFolder;
  } else if (mode == 2) {
    const size_t slash = picked.find('\\');
    result = slash == std::string::npos ? picked : picked.substr(0, slash + 1);
  } else {
    result = picked;
  }
  // A bare drive such as "D:" gets its backslash back, so picking a root in mode 1 still gives
  // "D:\".
  if (result.size() == 2 && result[1] == ':') result += '\\';
  return result;
}

void Button4Click(TForm1& form) {
  std::string previous = Trim(form.Edit1.Text());
  if (!previous.empty() && previous.back() == '\\') previous.pop_back();
  // The last component follows the last backslash or colon: "C:\Program Files\App\" gives "App",
  // while "C:\" gives an empty name.
  const size_t cut = previous.find_last_of("\\:");
  const std::string appFolder = cut == std::string::npos ? previous : previous.substr(cut + 1);
  const int mode = ReadSetup(form.state.setupScript, setup_key::SelectFolderMode);

  std::string start = FolderPart(previous);
  // When the parent folder does not exist, the search goes up exactly one more level: "C:\A\B\App"
  // starts in "C:\A\B", or else in "C:\A".
  if (!form.os.files.FolderExists(start)) start = FolderPart(WithoutTrailingBackslash(start));

  const std::optional<std::string> picked = form.os.dialogs.BrowseForFolder(form.Text1.Text() + ":", start);
  // Cancelled, or a virtual folder without a path.
  if (!picked || picked->size() <= 1) return;
  std::string folder = *picked;
  // A picked root such as "D:\" becomes "D:" here, because BrowsedDestination expects no trailing
  // backslash.
  if (folder.back() == '\\') folder.pop_back();
  const std::string destination = BrowsedDestination(folder, appFolder, mode);
  form.Edit1.SetText(destination);
  ShowFreeSpace(form, destination);
  FocusIfPossible(form.BtnNext);
}

void FillProgramGroups(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  const std::string group = ExpandPlaceholders(form, ReadSetup(script, setup_key::ProgramGroup));
  form.ComboBox1.SetItems({group});
  form.ComboBox1.SetItemIndex(0);
  // Clearing the flag makes the next showing of the program-group page list the menu folders
  // again.
  form.state.programMenuListed = false;
}

void ListProgramMenuFolders(TForm1& form) {
  if (form.state.programMenuListed) return;
  // The flag is set before any early return, so an unknown UserMenu value or an unresolvable menu
  // folder is not tried again until FillProgramGroups resets it.
  form.state.programMenuListed = true;
  const IniDocument& script = form.state.setupScript;
  Control& combo = form.ComboBox1;
  // The default group is the first list item; the typed text is used only when the list is empty.
  const std::string group = combo.Items().empty() ? combo.Text() : combo.Items().front();
  const int menu = ReadSetup(script, setup_key::UserMenu);
  const char* placeholder = menu == 1 ? "<CommonProgramsMenu>" : (menu == 0 || menu == 2) ? "<ProgramsMenu>" : nullptr;
  if (placeholder == nullptr) return;
  if (const std::optional<std::string> folder = ResolvePlaceholder(form, placeholder)) {
    for (const DirEntry& entry : form.os.files.List(*folder + "\\*.*")) {
      if (entry.isFolder) combo.AddItem(entry.name + "\\" + group);
    }
  }
}

void CheckBox1Click(TForm1& form) {
  // Next stays disabled until the licence box is checked, and is disabled again when the box is
  // cleared.
  form.BtnNext.SetEnabled(form.CheckBox1.Checked());
  if (form.CheckBox1.Checked()) FocusIfPossible(form.BtnNext);
}

void CheckBox2Click(TForm1& form) {
  // Both checking and clearing the box restore the script's default group; the combo is editable
  // only while the box is clear.
  form.ComboBox1.SetText(ExpandPlaceholders(form, ReadSetup(form.state.setupScript, setup_key::ProgramGroup)));
  form.ComboBox1.SetEnabled(!form.CheckBox2.Checked());
}

}  // namespace kw
