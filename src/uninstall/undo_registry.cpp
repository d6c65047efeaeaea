// INI values, registry values and registry keys. A key goes only when it is
// empty, so that nothing another program put into it is lost; the product's
// Add/Remove Programs key and its own file-type keys go whole.
#include "script/records.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"

namespace kw::uninstall {

namespace {

constexpr const char* kAddRemoveParent = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kClassSuffix = "file";
constexpr const char* kOpenCommandKey = "\\shell\\open\\command";

struct RootName {
  const char* name;
  RegRoot root;
};
constexpr RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKEY_USERS", RegRoot::Users},
};

// File-type keys are written without the 64-bit view, whatever the setup.
bool View64For(const UninstallState& state, RegRoot root) { return state.facts.x64 && root != RegRoot::ClassesRoot; }

bool DeleteTree(IRegistry& registry, RegRoot root, const std::string& path, bool view64) {
  if (std::unique_ptr<IRegKey> key = registry.Open(root, path, true, view64)) {
    const std::vector<std::string> subKeys = key->SubKeyNames();
    key.reset();
    for (const std::string& sub : subKeys) {
      if (!DeleteTree(registry, root, path + "\\" + sub, view64)) return false;
    }
  }
  return registry.DeleteKey(root, path, view64);
}

std::optional<std::string> DefaultValue(IRegistry& registry, RegRoot root, const std::string& path) {
  std::unique_ptr<IRegKey> key = registry.Open(root, path, false, false);
  if (!key) return std::nullopt;
  const std::optional<RegValue> value = key->Query("");
  if (!value) return std::string();
  return value->text;
}

// A file-type class that still opens files with a program of this
// installation, so that the product owns it.
bool IsOwnClass(UninstallState& state, const std::string& className) {
  const std::optional<std::string> command =
      DefaultValue(state.os.registry, RegRoot::ClassesRoot, className + kOpenCommandKey);
  return command && !state.facts.installDir.empty() && ContainsNoCase(*command, state.facts.installDir);
}

// The keys that go whole: the product's Add/Remove Programs entry, a file-type
// class of its own and an extension that still points to such a class.
bool GoesWhole(UninstallState& state, RegRoot root, const std::string& path) {
  if (root == RegRoot::LocalMachine || root == RegRoot::CurrentUser) {
    const std::string parent = kAddRemoveParent;
    if (path.size() <= parent.size() || !EqualsNoCase(path.substr(0, parent.size()), parent)) return false;
    const std::string product = path.substr(parent.size());
    return (!state.facts.guid.empty() && EqualsNoCase(product, state.facts.guid)) ||
           (!state.facts.appName.empty() && EqualsNoCase(product, state.facts.appName));
  }
  if (root != RegRoot::ClassesRoot || path.empty() || path.find('\\') != std::string::npos) return false;
  if (path[0] == '.') {
    const std::string className = path.substr(1) + kClassSuffix;
    const std::optional<std::string> pointsTo = DefaultValue(state.os.registry, root, path);
    if (!pointsTo || !EqualsNoCase(*pointsTo, className)) return false;
    // The class goes first (it was recorded after the extension).
    return !state.os.registry.Open(root, className, false, false) || IsOwnClass(state, className);
  }
  const std::string suffix = kClassSuffix;
  return path.size() > suffix.size() && EqualsNoCase(path.substr(path.size() - suffix.size()), suffix) &&
         IsOwnClass(state, path);
}

}  // namespace

std::optional<std::pair<RegRoot, std::string>> SplitRegistryPath(const std::string& fullName) {
  const size_t slash = fullName.find('\\');
  if (slash == std::string::npos) return std::nullopt;
  std::string path = fullName.substr(slash + 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) return std::nullopt;
  const std::string rootText = fullName.substr(0, slash);
  for (const RootName& known : kRootNames) {
    if (EqualsNoCase(rootText, known.name)) return std::make_pair(known.root, path);
  }
  return std::make_pair(RegRoot::CurrentUser, path);
}

void UndoIniValue(UninstallState& state, const std::string& line) {
  const std::vector<std::string> fields = SplitRecord(line);
  if (fields.size() != 3) return;
  const std::string& file = fields[0];
  const std::string& section = fields[1];
  const RedirectionOff redirection(state);
  if (!state.os.files.FileExists(file)) return;
  const std::string subject = file + " [" + section + "] " + fields[2];
  if (!state.os.profile.RemoveKey(file, section, fields[2])) {
    Fail(state, "Error INI value: ", subject);
    return;
  }
  // A section the setup's values were the last of goes too.
  if (state.os.profile.ReadKeys(file, section).empty()) state.os.profile.RemoveSection(file, section);
  LogLine(state, "INI value removed: " + subject);
}

void UndoRegistryValue(UninstallState& state, const std::string& line) {
  const std::vector<std::string> fields = SplitRecord(line);
  if (fields.empty()) return;
  const std::string valueName = fields.size() > 1 ? fields[1] : "";
  const auto where = SplitRegistryPath(fields[0]);
  if (!where) {
    Fail(state, "Refused registry value: ", line);
    return;
  }
  std::unique_ptr<IRegKey> key =
      state.os.registry.Open(where->first, where->second, true, View64For(state, where->first));
  if (!key || !key->Query(valueName)) return;
  if (!key->DeleteValue(valueName)) {
    Fail(state, "Error registry value: ", fields[0] + "\\" + valueName);
    return;
  }
  LogLine(state, "Registry value removed: " + fields[0] + "\\" + valueName);
}

void UndoRegistryKey(UninstallState& state, const std::string& line) {
  const auto where = SplitRegistryPath(line);
  if (!where) {
    Fail(state, "Refused registry key: ", line);
    return;
  }
  const auto [root, path] = *where;
  const bool view64 = View64For(state, root);
  IRegistry& registry = state.os.registry;
  std::unique_ptr<IRegKey> key = registry.Open(root, path, false, view64);
  if (!key) return;
  const bool whole = GoesWhole(state, root, path);
  if (!whole && (!key->SubKeyNames().empty() || !key->ValueNames().empty())) {
    LogLine(state, "Registry key kept, not empty: " + line);
    return;
  }
  key.reset();
  if (!(whole ? DeleteTree(registry, root, path, view64) : registry.DeleteKey(root, path, view64))) {
    Fail(state, "Error registry key: ", line);
    return;
  }
  LogLine(state, "Registry key removed: " + line);
}

}  // namespace kw::uninstall
