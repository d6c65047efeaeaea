// INI values, registry values and registry keys. A key goes only when it is
// empty, so that nothing another program put into it is lost; the product's
// Add/Remove Programs key and its own file-type keys go whole.
#include "script/uninstall_format.h"
#include "base/text_util.h"
#include "uninstall/undo_actions.h"

namespace kw::uninstall {

namespace {

constexpr const char* kAddRemoveParent = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kClassSuffix = "file";
constexpr const char* kOpenCommandKey = "\\shell\\open\\command";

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

void UndoIniValue(UninstallState& state, const std::string& line) {
  const std::optional<uninstall_data::IniValueLine> value = uninstall_data::ParseIniValueLine(line);
  if (!value) return;
  const std::string& file = value->file;
  const std::string& section = value->section;
  const RedirectionOff redirection(state.os.system, state.facts.x64);
  if (!state.os.files.FileExists(file)) return;
  const std::string subject = file + " [" + section + "] " + value->key;
  if (!state.os.profile.RemoveKey(file, section, value->key)) {
    Fail(state, "Error INI value: ", subject);
    return;
  }
  // A section the setup's values were the last of goes too.
  if (state.os.profile.ReadKeys(file, section).empty()) state.os.profile.RemoveSection(file, section);
  LogLine(state, "INI value removed: " + subject);
}

void UndoRegistryValue(UninstallState& state, const std::string& line) {
  const std::optional<uninstall_data::RegistryValueLine> value = uninstall_data::ParseRegistryValueLine(line);
  if (!value) return;
  const std::string& valueName = value->name;
  const auto where = uninstall_data::ParseRegistryKeyLine(value->key);
  if (!where) {
    Fail(state, "Refused registry value: ", line);
    return;
  }
  std::unique_ptr<IRegKey> key = state.os.registry.Open(where->root, where->key, true, View64For(state, where->root));
  if (!key || !key->Query(valueName)) return;
  if (!key->DeleteValue(valueName)) {
    Fail(state, "Error registry value: ", value->key + "\\" + valueName);
    return;
  }
  LogLine(state, "Registry value removed: " + value->key + "\\" + valueName);
}

void UndoRegistryKey(UninstallState& state, const std::string& line) {
  const auto where = uninstall_data::ParseRegistryKeyLine(line);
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
