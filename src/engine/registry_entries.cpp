#include "engine/registry_entries.h"

#include <cctype>
#include <memory>

#include "engine/action_errors.h"
#include "engine/record_actions.h"
#include "engine/uninstall_data.h"
#include "platform/ini_document.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "platform/registry_paths.h"
#include "base/text_util.h"

namespace kw {

namespace {

constexpr size_t kRegistryFieldCount = 6;
constexpr const char* kErrorRegistryKey = "Error registry key: ";
constexpr const char* kErrorRegistryValue = "Error registry value: ";
constexpr int kKeyErrorMessage = 17;
constexpr const char* kKeyErrorFallback = "Error creating registry key:";
constexpr int kValueErrorMessage = 18;
constexpr const char* kValueErrorFallback = "Error creating registry value:";

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

uint8_t HexValue(char c) {
  const int lower = std::tolower(static_cast<unsigned char>(c));
  return static_cast<uint8_t>(lower <= '9' ? lower - '0' : lower - 'a' + 10);
}

// One [Registry] record, its fields read.
struct RegistryRecord {
  RegistryRootName root;
  std::string subKey;
  std::string valueName;
  std::string type;
  std::string data;
  bool overwrite = false;
  bool remove = false;
};

std::optional<RegistryRecord> ReadRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text);
  if (fields.size() != kRegistryFieldCount) return std::nullopt;
  RegistryRecord record;
  std::string keyPath = fields[0];
  if (!keyPath.empty() && keyPath.back() == '\\') keyPath.pop_back();
  const RegistryPath path = SplitRegistryPath(keyPath);
  record.root = path.root;
  record.subKey = ExpandPlaceholders(form, path.key);
  record.valueName = ExpandPlaceholders(form, fields[1]);
  record.type = ToUpper(fields[2]);
  record.data = ExpandPlaceholders(form, fields[3]);
  record.overwrite = IsYes(fields[4]);
  record.remove = IsYes(fields[5]);
  return record;
}

// Converts the data by type and writes it; false when the type is unknown,
// the data does not convert or the write fails.
bool WriteValue(IRegKey& key, const RegistryRecord& record) {
  if (record.type == "REG_SZ") return key.SetString(record.valueName, record.data, RegType::String);
  if (record.type == "REG_EXPAND_SZ") return key.SetString(record.valueName, record.data, RegType::ExpandString);
  if (record.type == "REG_DWORD") {
    const std::optional<uint32_t> value = ParseRegistryDword(record.data);
    return value && key.SetDword(record.valueName, *value);
  }
  if (record.type == "REG_BINARY") {
    const std::optional<std::vector<uint8_t>> bytes = ParseRegistryBinary(record.data);
    return bytes && key.SetBinary(record.valueName, *bytes);
  }
  // Another type would write nothing while the uninstaller is told to remove
  // the value: a value of that name that was there before would be lost.
  return false;
}

}  // namespace

std::optional<uint32_t> ParseRegistryDword(const std::string& text) {
  // A lone "x" prefix is hexadecimal too; the integer reader knows "$".
  std::string number = text;
  size_t i = number.find_first_not_of(" \t");
  if (i != std::string::npos && (number[i] == '+' || number[i] == '-')) ++i;
  if (i < number.size() && (number[i] == 'x' || number[i] == 'X')) number[i] = '$';
  const std::optional<int32_t> value = ParseInteger(number);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<std::vector<uint8_t>> ParseRegistryBinary(const std::string& text) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  for (; i + 1 < text.size(); i += 3) {
    if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) return std::nullopt;
    // A digit where the separator belongs means pairs written without
    // separators, which three-character steps would misread.
    if (i + 2 < text.size() && IsHexDigit(text[i + 2])) return std::nullopt;
    if (bytes.size() == kMaxBinaryValueBytes) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1])));
  }
  // A single digit left over is half a byte.
  if (i < text.size() && IsHexDigit(text[i])) return std::nullopt;
  return bytes;
}

bool DeleteKeyTree(IRegistry& registry, RegRoot root, const std::string& path, bool view64) {
  std::vector<std::string> children;
  if (std::unique_ptr<IRegKey> key = registry.Open(root, path, false, view64)) {
    children = key->SubKeyNames();
  } else {
    return false;
  }
  for (const std::string& child : children) {
    if (!DeleteKeyTree(registry, root, path + "\\" + child, view64)) return false;
  }
  return registry.DeleteKey(root, path, view64);
}

void ApplyRegistryRecord(TForm1& form, const std::string& text) {
  const std::optional<RegistryRecord> found = ReadRecord(form, text);
  if (!found) return;
  const RegistryRecord& record = *found;
  SetupState& s = form.state;
  IRegistry& registry = form.os.registry;
  const RegRoot root = record.root.root;
  const bool view64 = s.x64;
  const bool recording = s.uninstall && record.remove;
  const std::string shownKey = record.root.shownName + "\\" + record.subKey;
  // Uninstall lines name the root the values went to, also for a root text
  // that is not one of the four: the uninstaller can only undo a key it can
  // find.
  const std::string recordedKey = uninstall_data::FormatLine(uninstall_data::RegistryKeyLine{root, record.subKey});

  std::unique_ptr<IRegKey> key = registry.Open(root, record.subKey, true, view64);
  if (!key) {
    // Missing parents are recorded shortest first, before the key itself.
    for (size_t slash = record.subKey.find('\\'); slash != std::string::npos;
         slash = record.subKey.find('\\', slash + 1)) {
      const std::string parent = record.subKey.substr(0, slash);
      if (registry.Open(root, parent, false, view64) == nullptr && recording) {
        AppendUninstallLine(form, CountedSection::RegistryKeys,
                            uninstall_data::FormatLine(uninstall_data::RegistryKeyLine{root, parent}));
      }
    }
    key = registry.Create(root, record.subKey, view64);
    if (!key) {
      ReportActionFailure(form, kErrorRegistryKey + shownKey,
                          MessageText(form, kKeyErrorMessage, kKeyErrorFallback, shownKey));
      return;
    }
    if (recording) AppendUninstallLine(form, CountedSection::RegistryKeys, recordedKey);
  }

  if (!record.overwrite && key->Query(record.valueName)) return;

  if (!WriteValue(*key, record)) {
    const std::string subject = shownKey + ": " + record.valueName;
    key.reset();
    ReportActionFailure(form, kErrorRegistryValue + subject,
                        MessageText(form, kValueErrorMessage, kValueErrorFallback, subject));
    return;
  }
  key.reset();
  if (recording) {
    AppendUninstallLine(form, CountedSection::RegistryValues,
                        uninstall_data::FormatLine(uninstall_data::RegistryValueLine{recordedKey, record.valueName}));
  }
  form.os.dialogs.ProcessMessages();
}

}  // namespace kw
