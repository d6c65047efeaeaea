#include "checks/system_info.h"

namespace kw {

namespace {
constexpr const char* kNtCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
}

std::string GetRegisteredInfo(TForm1& form, const std::string& kind) {
  const char* valueName = kind == "user" ? "RegisteredOwner" : kind == "company" ? "RegisteredOrganization" : nullptr;
  if (valueName == nullptr) return "";
  auto key = form.os.registry.Open(RegRoot::LocalMachine, kNtCurrentVersionKey, false, form.state.x64);
  if (!key) return "";
  const auto value = key->Query(valueName);
  if (!value || (value->type != RegType::String && value->type != RegType::ExpandString)) return "";
  return value->text;
}

bool IsAdmin(TForm1& form) { return form.os.system.IsAdmin(); }

}  // namespace kw
