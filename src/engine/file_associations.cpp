// The association stage: each [Extensions] record registers a file type
// whose files the installed program opens, and records both of its keys.
#include <memory>

#include "engine/action_errors.h"
#include "engine/record_actions.h"
#include "engine/registry_entries.h"
#include "engine/uninstall_data.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr size_t kAssociationFieldCount = 5;
constexpr const char* kClassSuffix = "file";
constexpr const char* kUserChoiceFolder = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr const char* kErrorAssociation = "Error association: .";
constexpr int kAssociationErrorMessage = 20;
constexpr const char* kAssociationErrorFallback = "Error creating association for:";

struct Association {
  std::string extension;  // without its dot
  std::string program, description, iconFile, iconIndex;
};

// Five fields; a record ending in the separator has lost its empty icon index.
std::optional<Association> ReadRecord(TForm1& form, const std::string& record) {
  std::vector<std::string> fields = SplitRecord(record);
  const bool lostLastField = record.size() >= 2 && record.compare(record.size() - 2, 2, kFieldSeparator) == 0;
  if (fields.size() == kAssociationFieldCount - 1 && lostLastField) fields.emplace_back();
  if (fields.size() != kAssociationFieldCount) return std::nullopt;
  Association a;
  // Written with its dot, the extension would register "..txt", which no
  // file ever has.
  a.extension = fields[0].rfind('.', 0) == 0 ? fields[0].substr(1) : fields[0];
  a.program = ExpandPlaceholders(form, fields[1]);
  a.description = ExpandPlaceholders(form, fields[2]);
  a.iconFile = ExpandPlaceholders(form, fields[3]);
  a.iconIndex = fields[4].empty() ? "0" : fields[4];
  return a;
}

// The command that opens a file: the program quoted, so that a folder with
// blanks cannot be taken for a shorter program's name, and the file quoted.
std::string OpenCommand(const std::string& program) {
  const std::string quoted = program.rfind('"', 0) == 0 ? program : "\"" + program + "\"";
  return quoted + " \"%1\"";
}

bool SetDefault(IRegistry& registry, const std::string& path, const std::string& text) {
  std::unique_ptr<IRegKey> key = registry.Create(RegRoot::ClassesRoot, path, false);
  return key && key->SetString("", text, RegType::String);
}

bool Register(TForm1& form, const Association& a) {
  IRegistry& registry = form.os.registry;
  const std::string className = a.extension + kClassSuffix;
  const std::string icon = a.iconFile.empty() ? a.program + ",0" : a.iconFile + "," + a.iconIndex;
  if (!SetDefault(registry, "." + a.extension, className)) return false;
  if (!SetDefault(registry, className, a.description)) return false;
  if (!SetDefault(registry, className + "\\DefaultIcon", icon)) return false;
  if (!SetDefault(registry, className + "\\shell\\open\\command", OpenCommand(a.program))) return false;
  form.os.dialogs.ProcessMessages();
  // A program the user chose for this extension would still open its files.
  const std::string userChoice = kUserChoiceFolder + a.extension + "\\UserChoice";
  if (registry.Open(RegRoot::CurrentUser, userChoice, false, false) == nullptr) return true;
  return DeleteKeyTree(registry, RegRoot::CurrentUser, userChoice, false);
}

}  // namespace

void ApplyAssociationRecord(TForm1& form, const std::string& record) {
  if (form.CheckAssociate.Visible() && !form.CheckAssociate.Checked()) return;
  const std::optional<Association> found = ReadRecord(form, record);
  if (!found) return;
  const Association& a = *found;
  // An empty extension would name the class "file", one with a "\" keys
  // outside its own: neither is a file type, and the uninstaller would
  // later remove those keys.
  const bool usable = !a.extension.empty() && a.extension.find('\\') == std::string::npos;
  if (!usable || !Register(form, a)) {
    ReportActionFailure(form, kErrorAssociation + a.extension,
                        MessageText(form, kAssociationErrorMessage, kAssociationErrorFallback, "." + a.extension));
    return;
  }
  if (form.state.uninstall) {
    for (const std::string& key : {"." + a.extension, a.extension + kClassSuffix}) {
      AppendUninstallLine(form, CountedSection::RegistryKeys,
                          uninstall_data::FormatLine(uninstall_data::RegistryKeyLine{RegRoot::ClassesRoot, key}));
    }
  }
  form.os.dialogs.ProcessMessages();
}

}  // namespace kw
