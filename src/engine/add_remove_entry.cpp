#include "engine/add_remove_entry.h"

#include <memory>
#include <string>

#include "engine/action_errors.h"
#include "engine/registry_entries.h"
#include "engine/uninstall_data.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr const char* kErrorRegistryKey = "Error registry key: ";
constexpr int kRegistryErrorKey = 15;

std::string BuiltIn(TForm1& form, const char* name) { return ResolvePlaceholder(form, name).value_or(""); }

std::string TodayText(TForm1& form) {
  const LocalDateTime now = form.os.system.Now();
  return ZeroPadded(now.year % 10000, 4) + ZeroPadded(now.month % 100, 2) + ZeroPadded(now.day % 100, 2);
}

// Writes every value of the entry in its fixed order; false at the first failure.
bool WriteEntryValues(TForm1& form, IRegKey& key) {
  const SetupState& s = form.state;
  const std::string mainExecutable =
      s.uninstallData.ReadString(uninstall_data::kGeneral, uninstall_data::general::kMainExecutable);
  // Kilobytes, truncated toward zero; a negative size stays negative.
  const int32_t sizeKb = ReadSetup(s.setupScript, setup_key::FilesSize) / 1024;

  if (!key.SetString("DisplayName", BuiltIn(form, "<AppName>"))) return false;
  if (!key.SetString("DisplayVersion", BuiltIn(form, "<AppVersion>"))) return false;
  if (!mainExecutable.empty() && !key.SetString("DisplayIcon", mainExecutable)) return false;
  if (!key.SetString("InstallLocation", form.Edit1.Text())) return false;
  if (!key.SetDword("EstimatedSize", static_cast<uint32_t>(sizeKb))) return false;
  if (!key.SetString("InstallDate", TodayText(form))) return false;
  if (!key.SetString("HelpLink", ExpandPlaceholders(form, BuiltIn(form, "<SupportLink>")))) return false;
  if (!key.SetString("Publisher", BuiltIn(form, "<CompanyName>"))) return false;
  if (!key.SetString("UninstallString", ExpandPlaceholders(form, "<InstallDir>\\Uninstall.exe"))) return false;
  if (!key.SetString("URLInfoAbout", ExpandPlaceholders(form, BuiltIn(form, "<WebSite>")))) return false;
  if (!key.SetDword("NoModify", 1)) return false;
  if (!key.SetDword("NoRepair", 1)) return false;
  return key.SetDword("NoRemove", 0);
}

}  // namespace

void WriteAddRemoveEntry(TForm1& form) {
  SetupState& s = form.state;
  IRegistry& registry = form.os.registry;
  const RegRoot root = s.admin ? RegRoot::LocalMachine : RegRoot::CurrentUser;
  const std::string guid = BuiltIn(form, "<GUID>");
  const std::string keyPath = (s.admin ? kUninstallKeyMachine : kUninstallKeyUser) + guid;
  const std::string fullName = uninstall_data::FormatLine(uninstall_data::RegistryKeyLine{root, keyPath});

  bool ok = false;
  if (std::unique_ptr<IRegKey> key = registry.Create(root, keyPath, s.x64)) ok = WriteEntryValues(form, *key);
  if (ok) {
    AddUninstallEntry(form, uninstall_data::kRegistryKeys, fullName);
    // An entry of an older setup named after the application instead of its
    // GUID. Without a name this would be the Uninstall key itself, and a name
    // equal to the GUID is the entry just written: both stay.
    const std::string appName = BuiltIn(form, "<AppName>");
    if (!appName.empty() && !EqualsNoCase(appName, guid)) {
      const std::string oldPath = std::string(kUninstallKeyMachine) + appName;
      // The old entry goes whole, with any keys below it.
      if (registry.Open(root, oldPath, false, s.x64) != nullptr) ok = DeleteKeyTree(registry, root, oldPath, s.x64);
    }
  }
  if (!ok) ReportActionFailure(form, kErrorRegistryKey + fullName, MessageText(form, kRegistryErrorKey, "", fullName));
}

}  // namespace kw
