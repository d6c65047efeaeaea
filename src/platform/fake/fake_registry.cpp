/*
 * Keeps an in-memory key tree per root, with values in a list per key and names matched without
 * regard to case. Open and Create pass paths through Map, which can redirect the 32-bit view of
 * HKLM\Software into Wow6432Node, and return FakeRegKey handles that look their key up again on
 * every call. Changes made through the interface can be refused by machineWritesDenied or by fault
 * sets keyed by LogicalKey, each refusal counting faultsHit, and accepted ones are noted in the
 * journal under the caller's names. Put, PutString and PutDword arrange state with no faults or
 * notes; Dump prints the tree.
 */
#include "platform/fake/fake_registry.h"

#include <sstream>

#include "base/text_util.h"
#include "platform/registry_paths.h"

namespace kw::fake {

namespace {

// Empty segments are dropped, so "\A\\B\" gives {"A", "B"} and a path of only separators gives no
// parts.
std::vector<std::string> SplitKey(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream stream(path);
  std::string part;
  while (std::getline(stream, part, '\\')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The raw data kept beside the typed fields: texts get one terminating NUL, a multi-string two, a
// DWORD its four bytes low first (0x12345678 gives 78 56 34 12); other types keep their bytes as
// they are.
std::vector<uint8_t> BytesOf(const RegValue& value) {
  switch (value.type) {
    case RegType::String:
    case RegType::ExpandString: {
      std::vector<uint8_t> bytes(value.text.begin(), value.text.end());
      bytes.push_back(0);
      return bytes;
    }
    case RegType::MultiString: {
      std::vector<uint8_t> bytes(value.text.begin(), value.text.end());
      bytes.push_back(0);
      bytes.push_back(0);
      return bytes;
    }
    case RegType::Dword:
      return {static_cast<uint8_t>(value.dword), static_cast<uint8_t>(value.dword >> 8),
              static_cast<uint8_t>(value.dword >> 16), static_cast<uint8_t>(value.dword >> 24)};
    default:
      return value.bytes;
  }
}

// Linear scan comparing upper-cased names, so the first case-insensitive match wins.
RegValue* FindValue(FakeRegistry::Node& node, const std::string& name) {
  for (auto& [valueName, value] : node.values) {
    if (ToUpper(valueName) == ToUpper(name)) return &value;
  }
  return nullptr;
}

// Short root names, used as prefixes by Dump; "?" for a value outside the enum.
const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return "HKCR";
    case RegRoot::CurrentUser:
      return "HKCU";
    case RegRoot::LocalMachine:
      return "HKLM";
    case RegRoot::Users:
      return "HKU";
  }
  return "?";
}

const char* TypeName(RegType type) {
  switch (type) {
    case RegType::None:
      return "REG_NONE";
    case RegType::String:
      return "REG_SZ";
    case RegType::ExpandString:
      return "REG_EXPAND_SZ";
    case RegType::Binary:
      return "REG_BINARY";
    case RegType::Dword:
      return "REG_DWORD";
    case RegType::MultiString:
      return "REG_MULTI_SZ";
    case RegType::Qword:
      return "REG_QWORD";
  }
  return "?";
}

// The data as a reader of the change wants it: texts as they are (the
// strings of a REG_MULTI_SZ separated by NUL), a DWORD in decimal, other
// types as hexadecimal bytes.
std::string DataText(const RegValue& value) {
  switch (value.type) {
    case RegType::String:
    case RegType::ExpandString:
    case RegType::MultiString:
      return value.text;
    case RegType::Dword:
      return std::to_string(value.dword);
    default:
      break;
  }
  // Each byte becomes two upper-case digits, separated by spaces: {0x0A, 0xFF} gives "0A FF".
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const uint8_t byte : value.bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// The details of a registry change; the 64-bit view, the exception for the
// engine, is named first.
std::vector<std::pair<std::string, std::string>> InView(bool view64,
                                                        std::vector<std::pair<std::string, std::string>> details = {}) {
  if (view64) details.insert(details.begin(), {"view", "64-bit"});
  return details;
}

// A handle: the key is looked up on every call, so a handle to a key that
// was deleted meanwhile fails like a stale Windows handle.
class FakeRegKey : public IRegKey {
 public:
  // parts_ is the mapped path, possibly with Wow6432Node, while logicalKey_ and fullName_ come
  // from the path as written, so fault checks and journal names ignore the view's redirection.
  FakeRegKey(FakeRegistry& registry, RegRoot root, std::vector<std::string> parts, const std::string& path, bool write,
             bool view64)
      : registry_(registry),
        root_(root),
        parts_(std::move(parts)),
        logicalKey_(FakeRegistry::LogicalKey(path)),
        fullName_(FakeRegistry::FullName(root, path)),
        write_(write),
        view64_(view64) {}

  // Returns a copy; nullopt both when the key has been deleted since opening and when the value is
  // absent.
  std::optional<RegValue> Query(const std::string& valueName) override {
    FakeRegistry::Node* node = registry_.Find(root_, parts_);
    if (!node) return std::nullopt;
    const RegValue* value = FindValue(*node, valueName);
    if (!value) return std::nullopt;
    return *value;
  }
  bool SetString(const std::string& valueName, const std::string& text, RegType type) override {
    RegValue value;
    value.type = type;
    value.text = text;
    return Set(valueName, value);
  }
  bool SetDword(const std::string& valueName, uint32_t dword) override {
    RegValue value;
    value.type = RegType::Dword;
    value.dword = dword;
    return Set(valueName, value);
  }
  bool SetBinary(const std::string& valueName, const std::vector<uint8_t>& data) override {
    RegValue value;
    value.type = RegType::Binary;
    value.bytes = data;
    return Set(valueName, value);
  }
  // Fails on a handle opened for reading, on a deleted key and on a missing value; only the last
  // is silent in the journal, and only the first matching value is erased.
  bool DeleteValue(const std::string& valueName) override {
    FakeRegistry::Node* node = registry_.Find(root_, parts_);
    if (!node || !write_) return false;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
      if (ToUpper(it->first) == ToUpper(valueName)) {
        node->values.erase(it);
        Note(registry_.journal, change::kRegistryValueDeleted, fullName_, InView(view64_, {{"name", valueName}}));
        return true;
      }
    }
    return false;
  }
  // Names come in the order of the subKeys container; an empty list when the key has gone.
  std::vector<std::string> SubKeyNames() override {
    std::vector<std::string> names;
    if (FakeRegistry::Node* node = registry_.Find(root_, parts_)) {
      for (const auto& [name, child] : node->subKeys) names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    if (FakeRegistry::Node* node = registry_.Find(root_, parts_)) {
      for (const auto& [name, value] : node->values) names.push_back(name);
    }
    return names;
  }

 private:
  // All refusals come before the note, so the journal sees only stores that happen. "replaced" is
  // decided before the store, and a replacement keeps the existing value's name spelling and list
  // position, only its data changing.
  bool Set(const std::string& valueName, RegValue value) {
    FakeRegistry::Node* node = registry_.Find(root_, parts_);
    if (!node || !write_ || registry_.SetFails(root_, logicalKey_)) return false;
    value.bytes = BytesOf(value);
    RegValue* existing = FindValue(*node, valueName);
    Note(registry_.journal, change::kRegistryValueSet, fullName_,
         InView(view64_, {{"name", valueName},
                          {"type", TypeName(value.type)},
                          {"data", DataText(value)},
                          {"replaced", existing ? "yes" : "no"}}));
    if (existing) {
      *existing = std::move(value);
    } else {
      node->values.emplace_back(valueName, std::move(value));
    }
    return true;
  }

  FakeRegistry& registry_;
  RegRoot root_;
  std::vector<std::string> parts_;
  std::string logicalKey_;
  std::string fullName_;
  bool write_;
  bool view64_;
};

}  // namespace

// Compares upper-cased copies, so "software" and "SOFTWARE" are the same key.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const { return ToUpper(a) < ToUpper(b); }

// Upper-cased parts joined by single separators: "\Software\\foo\" gives "SOFTWARE\FOO", the form
// the fault sets hold.
std::string FakeRegistry::LogicalKey(const std::string& path) {
  std::string key;
  for (const std::string& part : SplitKey(path)) key += (key.empty() ? "" : "\\") + ToUpper(part);
  return key;
}

// The long root name followed by each part as the caller wrote it, with empty segments dropped.
std::string FakeRegistry::FullName(RegRoot root, const std::string& path) {
  std::string name = LongRootName(root);
  for (const std::string& part : SplitKey(path)) name += "\\" + part;
  return name;
}

// With wow64 set and the 32-bit view, HKLM "Software\X" maps to "Software\Wow6432Node\X" and
// "Software" alone to "Software\Wow6432Node"; other roots, the 64-bit view and paths already under
// Wow6432Node are left as they are.
std::vector<std::string> FakeRegistry::Map(RegRoot root, const std::string& path, bool view64) const {
  std::vector<std::string> parts = SplitKey(path);
  if (wow64 && !view64 && root == RegRoot::LocalMachine && !parts.empty() && ToUpper(parts[0]) == "SOFTWARE" &&
      (parts.size() < 2 || ToUpper(parts[1]) != "WOW6432NODE")) {
    parts.insert(parts.begin() + 1, "Wow6432Node");
  }
  return parts;
}

// roots_[root] makes an empty root on first use; no parts yields the root itself, and the walk
// stops with null at the first missing part.
FakeRegistry::Node* FakeRegistry::Find(RegRoot root, const std::vector<std::string>& parts) {
  Node* node = &roots_[root];
  for (const std::string& part : parts) {
    const auto it = node->subKeys.find(part);
    if (it == node->subKeys.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

bool FakeRegistry::SetFails(RegRoot root, const std::string& logicalKey) {
  if (failSet_.count({root, logicalKey}) == 0) return false;
  ++faultsHit;
  return true;
}

// A missing key returns null before MachineDenied runs, so no fault is counted; a read handle is
// still given when machine writes are denied.
std::unique_ptr<IRegKey> FakeRegistry::Open(RegRoot root, const std::string& path, bool write, bool view64) {
  std::vector<std::string> parts = Map(root, path, view64);
  if (!Find(root, parts) || (write && MachineDenied(root))) return nullptr;
  return std::make_unique<FakeRegKey>(*this, root, std::move(parts), path, write, view64);
}

// Refusals come first (denied machine writes, then the fault set under the written path), then
// mapping; a path of only separators yields null.
std::unique_ptr<IRegKey> FakeRegistry::Create(RegRoot root, const std::string& path, bool view64, bool* created) {
  if (MachineDenied(root)) return nullptr;
  if (failCreate_.count({root, LogicalKey(path)}) != 0) {
    ++faultsHit;
    return nullptr;
  }
  std::vector<std::string> parts = Map(root, path, view64);
  if (parts.empty()) return nullptr;
  Node* node = &roots_[root];
  bool isNew = false;
  // Each key made on the way is noted, under the names the engine used (the
  // view's own folder, such as Wow6432Node, is not one of them).
  const std::vector<std::string> named = SplitKey(path);
  std::string fullName = LongRootName(root);
  size_t namedIndex = 0;
  for (const std::string& part : parts) {
    const bool ownName = namedIndex < named.size() && part == named[namedIndex];
    if (ownName) fullName += "\\" + named[namedIndex++];
    auto [it, inserted] = node->subKeys.try_emplace(part);
    // Overwritten on each step, so created reports only whether the last key was new; the handle
    // is always writable.
    isNew = inserted;
    if (inserted && ownName) Note(journal, change::kRegistryKeyCreated, fullName, InView(view64));
    node = &it->second;
  }
  if (created) *created = isNew;
  return std::make_unique<FakeRegKey>(*this, root, std::move(parts), path, true, view64);
}

// Each refused call counts a fault.
bool FakeRegistry::MachineDenied(RegRoot root) {
  if (!machineWritesDenied || root != RegRoot::LocalMachine) return false;
  ++faultsHit;
  return true;
}

// Only a key with no subkeys can be deleted; values do not stop it. Missing parent or key returns
// false with no note.
bool FakeRegistry::DeleteKey(RegRoot root, const std::string& path, bool view64) {
  if (MachineDenied(root)) return false;
  std::vector<std::string> parts = Map(root, path, view64);
  if (parts.empty()) return false;
  const std::string last = parts.back();
  parts.pop_back();
  Node* parent = Find(root, parts);
  if (!parent) return false;
  const auto it = parent->subKeys.find(last);
  if (it == parent->subKeys.end() || !it->second.subKeys.empty()) return false;
  parent->subKeys.erase(it);
  Note(journal, change::kRegistryKeyDeleted, FullName(root, path), InView(view64));
  return true;
}

// const_cast because Find is non-const: looking up an unused root adds an empty root node.
bool FakeRegistry::HasKey(RegRoot root, const std::string& path, bool view64) const {
  return const_cast<FakeRegistry*>(this)->Find(root, Map(root, path, view64)) != nullptr;
}

std::optional<RegValue> FakeRegistry::Value(RegRoot root, const std::string& path, const std::string& name,
                                            bool view64) const {
  Node* node = const_cast<FakeRegistry*>(this)->Find(root, Map(root, path, view64));
  if (!node) return std::nullopt;
  const RegValue* value = FindValue(*node, name);
  return value ? std::optional<RegValue>(*value) : std::nullopt;
}

// Missing keys on the way are made by operator[], with no fault, denial or note; the mapping still
// applies, so a test arranges a value where the engine would look for it.
void FakeRegistry::Put(RegRoot root, const std::string& path, const std::string& name, RegValue value, bool view64) {
  Node* node = &roots_[root];
  for (const std::string& part : Map(root, path, view64)) node = &node->subKeys[part];
  value.bytes = BytesOf(value);
  if (RegValue* existing = FindValue(*node, name)) {
    *existing = std::move(value);
  } else {
    node->values.emplace_back(name, std::move(value));
  }
}

void FakeRegistry::PutString(RegRoot root, const std::string& path, const std::string& name, const std::string& text,
                             bool view64) {
  RegValue value;
  value.type = RegType::String;
  value.text = text;
  Put(root, path, name, std::move(value), view64);
}

void FakeRegistry::PutDword(RegRoot root, const std::string& path, const std::string& name, uint32_t dword,
                            bool view64) {
  RegValue value;
  value.type = RegType::Dword;
  value.dword = dword;
  Put(root, path, name, std::move(value), view64);
}

// Stored as logical keys, so a later check matches any letter case or extra separators.
void FakeRegistry::FailCreate(RegRoot root, const std::string& path) { failCreate_.insert({root, LogicalKey(path)}); }
void FakeRegistry::FailSet(RegRoot root, const std::string& path) { failSet_.insert({root, LogicalKey(path)}); }

namespace {
// Depth-first, values before subkeys; the unnamed default value prints as "@", and any type but
// DWORD prints its text in quotes.
void DumpNode(const FakeRegistry::Node& node, const std::string& prefix, std::ostringstream& out) {
  for (const auto& [name, value] : node.values) {
    out << prefix << " [" << (name.empty() ? "@" : name) << "] = ";
    if (value.type == RegType::Dword) {
      out << "dword:" << value.dword;
    } else {
      out << '"' << value.text << '"';
    }
    out << "\n";
  }
  for (const auto& [name, child] : node.subKeys) {
    out << prefix << "\\" << name << "\n";
    DumpNode(child, prefix + "\\" + name, out);
  }
}
}  // namespace

// One tree per root, in the order of roots_, each line prefixed with the short root name.
std::string FakeRegistry::Dump() const {
  std::ostringstream out;
  for (const auto& [root, node] : roots_) DumpNode(node, RootName(root), out);
  return out.str();
}

}  // namespace kw::fake
