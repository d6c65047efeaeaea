// Minimal first version: <TempDir>, <AppName>, <AppVersion> and "<#>".
// The full placeholder table replaces this.
#include "script/placeholders.h"

#include "script/setup_keys.h"
#include "script/text_util.h"

namespace kw {

std::optional<std::string> ResolvePlaceholder(TForm1& form, const std::string& name) {
  std::string value;
  if (EqualsNoCase(name, "<TempDir>")) value = form.os.system.TempPath();
  else if (EqualsNoCase(name, "<AppName>")) value = ReadSetup(form.state.setupScript, setup_key::AppName);
  else if (EqualsNoCase(name, "<AppVersion>")) value = ReadSetup(form.state.setupScript, setup_key::AppVersion);
  else return std::nullopt;
  return WithoutTrailingBackslash(value);
}

std::string ExpandPlaceholders(TForm1& form, const std::string& text) {
  std::string t = text;
  for (const char* name : {"<TempDir>", "<AppName>", "<AppVersion>"}) {
    if (ContainsNoCase(t, name)) t = ReplaceAllNoCase(t, name, ResolvePlaceholder(form, name).value_or(name));
  }
  return ReplaceAll(t, "<#>", "\r\n");
}

std::string FormatText(const std::string& templateText, const std::string& argument) {
  std::string t = templateText;
  const size_t p = t.find("%s");
  if (p != std::string::npos) t.replace(p, 2, argument);
  return ReplaceAll(t, "<#>", "\r\n");
}

void ReadVariable(TForm1&, const std::string&) {}
void ReadVariables(TForm1&) {}

}  // namespace kw
