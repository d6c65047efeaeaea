// [INI] values written into INI files and [Environments] changes of the
// system environment variables, each recorded for the uninstaller when the
// script asks for it.
#include <vector>

#include "engine/action_errors.h"
#include "engine/launch_target.h"
#include "engine/record_actions.h"
#include "engine/uninstall_data.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr size_t kIniFields = 6;
constexpr size_t kEnvironmentFields = 4;
constexpr const char* kErrorIniFile = "Error INI file: ";
constexpr int kIniErrorKey = 19;
constexpr const char* kIniErrorMessage = "Error writing INI value:<#>%s<#><#>Access is denied.";
constexpr const char* kErrorRegistryValue = "Error registry value: ";
constexpr int kRegistryValueErrorKey = 18;
constexpr const char* kRegistryValueErrorMessage = "Error creating registry value:<#>%s<#><#>Access is denied.";
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kEnvironmentKeyName = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\";
constexpr char kListSeparator = ';';
// A variable's value, terminating zero included, must fit into the
// environment block of a process.
constexpr size_t kMaxVariableLength = 32767;

bool HasKey(IProfile& profile, const std::string& file, const std::string& section, const std::string& key) {
  for (const std::string& name : profile.ReadKeys(file, section)) {
    if (EqualsNoCase(name, key)) return true;
  }
  return false;
}

// True when `part` already stands in the list as one of its items.
bool ListHolds(const std::string& list, const std::string& part) {
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(kListSeparator, start);
    if (EqualsNoCase(list.substr(start, end == std::string::npos ? std::string::npos : end - start), part)) {
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

void ReportEnvironmentFailure(TForm1& form, const std::string& name) {
  const std::string subject = kEnvironmentKeyName + name;
  ReportActionFailure(form, kErrorRegistryValue + subject,
                      MessageText(form, kRegistryValueErrorKey, kRegistryValueErrorMessage, subject));
}

// One [INI] record, placeholders expanded.
struct IniRecord {
  std::string path, section, key, value;
  bool overwrite = false;  // an existing key gets the value too
  bool record = false;     // for the uninstaller
};

std::optional<IniRecord> ParseIniRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kIniFields) return std::nullopt;
  return IniRecord{ExpandPlaceholders(form, fields[0]),
                   ExpandPlaceholders(form, fields[1]),
                   ExpandPlaceholders(form, fields[2]),
                   ExpandPlaceholders(form, fields[3]),
                   IsYes(fields[4]),
                   IsYes(fields[5])};
}

// One [Environments] record: what it does to the variable's value.
enum class EnvironmentMode { Overwrite, Append, Prepend, Remove };

struct EnvironmentRecord {
  std::string name, value;
  EnvironmentMode mode = EnvironmentMode::Overwrite;
  bool record = false;  // for the uninstaller
};

// nullopt also for a mode other than OVERWRITE, APPEND, PREPEND, REMOVE.
std::optional<EnvironmentRecord> ParseEnvironmentRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kEnvironmentFields) return std::nullopt;
  const std::string mode = ToUpper(fields[2]);
  EnvironmentRecord record{ExpandPlaceholders(form, fields[0]), ExpandPlaceholders(form, fields[1]),
                           EnvironmentMode::Overwrite, IsYes(fields[3])};
  if (mode == "APPEND") {
    record.mode = EnvironmentMode::Append;
  } else if (mode == "PREPEND") {
    record.mode = EnvironmentMode::Prepend;
  } else if (mode == "REMOVE") {
    record.mode = EnvironmentMode::Remove;
  } else if (mode != "OVERWRITE") {
    return std::nullopt;
  }
  return record;
}

}  // namespace

void ApplyIniRecord(TForm1& form, const std::string& text) {
  const std::optional<IniRecord> parsed = ParseIniRecord(form, text);
  if (!parsed) return;
  const auto& [path, section, key, value, overwrite, recordValue] = *parsed;
  const bool recordIt = form.state.uninstall && recordValue;
  IProfile& profile = form.os.profile;
  {
    const RedirectionOff redirection(form.os.system, form.state.x64);
    const bool fileExisted = form.os.files.FileExists(path);
    if (!fileExisted || overwrite || !HasKey(profile, path, section, key)) {
      if (profile.WriteString(path, section, key, value)) {
        // Recorded once written: a failed write leaves nothing for the
        // uninstaller to remove.
        if (recordIt && !fileExisted) AppendUninstallLine(form, CountedSection::Files, path);
        if (recordIt)
          AppendUninstallLine(form, CountedSection::IniValues,
                              uninstall_data::FormatLine(uninstall_data::IniValueLine{path, section, key}));
      } else {
        ReportActionFailure(form, kErrorIniFile + path,
                            MessageText(form, kIniErrorKey, kIniErrorMessage, path + "<#>" + key));
      }
    }
  }
  form.os.dialogs.ProcessMessages();
}

bool ApplyEnvironmentRecord(TForm1& form, const std::string& text) {
  const std::optional<EnvironmentRecord> record = ParseEnvironmentRecord(form, text);
  if (!record) return false;
  const std::string& name = record->name;
  const std::string& value = record->value;
  const bool recordIt = form.state.uninstall && record->record;
  const bool remove = record->mode == EnvironmentMode::Remove, append = record->mode == EnvironmentMode::Append,
             prepend = record->mode == EnvironmentMode::Prepend;

  auto key = form.os.registry.Open(RegRoot::LocalMachine, kEnvironmentKey, true, form.state.x64);
  if (!key) {
    // Without the key there is no variable to remove.
    if (!remove) ReportEnvironmentFailure(form, name);
    return false;
  }
  const std::optional<RegValue> old = key->Query(name);
  auto fail = [&] {
    ReportEnvironmentFailure(form, name);
    return false;
  };
  bool changed = false;
  if (remove) {
    if (old) {
      if (!key->DeleteValue(name)) return fail();
      changed = true;
    }
  } else {
    // An expandable value (Path holds %SystemRoot%) keeps its type, or the
    // references in it would stop being expanded.
    const RegType type = old && old->type == RegType::ExpandString ? RegType::ExpandString : RegType::String;
    const bool extend = old && (append || prepend);
    std::string text = value;
    if (extend && ListHolds(old->text, value)) {
      // Already there (an earlier installation, or the user): adding it again
      // would grow the list on every run, and recording it would make the
      // uninstaller take away an item this run did not add.
      text = old->text;
    } else if (extend) {
      text = append ? old->text + kListSeparator + value : value + kListSeparator + old->text;
    }
    if (!old || text != old->text || type != old->type) {
      if (text.size() >= kMaxVariableLength) return fail();
      if (!key->SetString(name, text, type)) return fail();
      changed = true;
      if (recordIt) {
        using Change = uninstall_data::EnvironmentLine::Change;
        const uninstall_data::EnvironmentLine entry =
            extend ? uninstall_data::EnvironmentLine{Change::AddedPart, name, value}
            : old  ? uninstall_data::EnvironmentLine{Change::OldValue, name, old->text}
                   : uninstall_data::EnvironmentLine{Change::Created, name, ""};
        AddUninstallEntry(form, uninstall_data::kEnvironment, uninstall_data::FormatLine(entry));
      }
    }
  }
  key.reset();
  form.os.dialogs.ProcessMessages();
  return changed;
}

}  // namespace kw
