#include "checks/custom_prerequisites.h"

#include <vector>

#include "form/ask.h"
#include "engine/launch_target.h"
#include "engine/setup_file_check.h"
#include "checks/system_info.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "platform/registry_paths.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr int kInstallComponentQuestion = 27;
constexpr uint32_t kPassPauseMs = 500;

constexpr const char* kFileExists = "FILE EXISTS";
constexpr const char* kFileMissing = "FILE DOESN'T EXIST";
constexpr const char* kFolderExists = "FOLDER EXISTS";
constexpr const char* kFolderMissing = "FOLDER DOESN'T EXIST";
constexpr const char* kKeyExists = "REGISTRY KEY EXISTS";
constexpr const char* kKeyMissing = "REGISTRY KEY DOESN'T EXIST";
constexpr const char* kValueExists = "REGISTRY VALUE EXISTS";
constexpr const char* kValueMissing = "REGISTRY VALUE DOESN'T EXIST";
constexpr const char* kValueContains = "REGISTRY VALUE CONTENTS";
constexpr const char* kValueLacks = "REGISTRY VALUE DOESN'T CONTENT";

struct Prerequisite {
  std::string name, installer, platform, condition, path, content;
};

// Fields 0 to 5, placeholders expanded in name, installer, path and content.
std::optional<Prerequisite> ParsePrerequisite(TForm1& form, const std::string& text) {
  std::vector<std::string> fields = SplitRecord(text);
  // An empty last field is lost in the cut; fewer fields leave no test.
  if (fields.size() == 5) fields.emplace_back();
  if (fields.size() < 6) return std::nullopt;
  return Prerequisite{
      ExpandPlaceholders(form, fields[0]), ExpandPlaceholders(form, fields[1]), ToUpper(fields[2]), ToUpper(fields[3]),
      ExpandPlaceholders(form, fields[4]), ExpandPlaceholders(form, fields[5])};
}

// Whether the file or folder condition says the component is missing.
bool FileConditionHolds(TForm1& form, const Prerequisite& p) {
  IFileSystem& fs = form.os.files;
  const std::string& c = p.condition;
  if (c == kFileExists) return fs.FileExists(p.path);
  if (c == kFileMissing) return !fs.FileExists(p.path);
  if (c == kFolderExists) return fs.FolderExists(p.path);
  if (c == kFolderMissing) return !fs.FolderExists(p.path);
  return false;
}

bool RegistryConditionHolds(TForm1& form, const Prerequisite& p) {
  const std::string& c = p.condition;
  // The 64-bit view only for a 64-bit setup and a record meant for 64-bit
  // Windows.
  const bool view64 = form.state.x64 && ToUpper(p.platform) == "X64";
  if (c == kKeyExists || c == kKeyMissing) {
    const RegistryPath path = SplitRegistryPath(p.path);
    const bool opens = form.os.registry.Open(path.root.root, path.key, false, view64) != nullptr;
    return c == kKeyExists ? opens : !opens;
  }
  if (c != kValueExists && c != kValueMissing && c != kValueContains && c != kValueLacks) return false;
  const RegistryValuePath path = SplitRegistryValuePath(p.path);
  auto key = form.os.registry.Open(path.root, path.key, false, view64);
  const std::optional<RegValue> value = key ? key->Query(path.name) : std::nullopt;
  if (c == kValueExists) return value.has_value();
  if (c == kValueMissing) return !value.has_value();
  if (!value) return false;
  // A value that is not text contains no text.
  const bool isText = value->type == RegType::String || value->type == RegType::ExpandString;
  const bool contains = isText && !p.content.empty() && value->text.find(p.content) != std::string::npos;
  return c == kValueContains ? contains : !contains;
}

// The question; true when an installer ran to its end and the record is to
// be tested again.
bool AskToInstall(TForm1& form, const Prerequisite& p) {
  // Asked in silent mode too: only the user can decide to install.
  if (Ask(form, {.text = FormatText(LanguageText(form, "Messages", kInstallComponentQuestion), p.name),
                 .caption = form.Form.Text(),
                 .buttons = MsgButtons::YesNo,
                 .icon = MsgIcon::Warning,
                 .silentAnswer = kAskedWhenSilent}) != MsgResult::Yes) {
    EarlyExit(form, kExitCancelled);
  }
  FinishSilentPayloadCheck(form);
  return LaunchTarget(form, p.installer, true, true);
}

}  // namespace

RegistryValuePath SplitRegistryValuePath(const std::string& path) {
  const RegistryPath cut = SplitRegistryPath(path);
  const size_t last = cut.key.rfind('\\');
  if (last == std::string::npos) return {cut.root.root, cut.key, cut.key};
  return {cut.root.root, cut.key.substr(0, last), cut.key.substr(last + 1)};
}

void CheckCustomPrerequisite(TForm1& form, const std::string& record) {
  const std::optional<Prerequisite> parsed = ParsePrerequisite(form, record);
  if (!parsed) return;
  const Prerequisite& p = *parsed;
  if (p.platform == "X64" && !IsWow64(form)) return;
  if (p.platform == "X86" && IsWow64(form)) return;

  for (;;) {
    form.os.system.SleepMs(kPassPauseMs);
    bool missing;
    {
      // Paths under the system folder name the 64-bit files in a 64-bit setup.
      RedirectionOff redirection(form.os.system, form.state.x64);
      missing = FileConditionHolds(form, p);
    }
    if (!missing && p.condition.rfind('R', 0) == 0) missing = RegistryConditionHolds(form, p);
    if (!missing) return;
    // An opened link cannot be waited for: the user starts the setup again.
    if (!AskToInstall(form, p)) EarlyExit(form, kExitRequirementNotMet);
  }
}

}  // namespace kw
