// Placeholders (<InstallDir>, <AppName>...), script variables, environment
// references and the "<#>" line-break marker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "form/form.h"

namespace kw {

// The 61 built-in placeholders in the order in which they are expanded.
std::vector<std::string> BuiltInPlaceholderNames();

// Value of one built-in placeholder such as "<AppName>" (letter case ignored),
// never ending in "\"; nullopt when it cannot be obtained now (a language value
// before a language file is open) or the name is not a built-in placeholder.
std::optional<std::string> ResolvePlaceholder(TForm1& form, const std::string& name);

// Variables first, then the built-in placeholders in their fixed order, then
// one environment reference "<%NAME%>", then "<#>" to CR LF. Never fails.
std::string ExpandPlaceholders(TForm1& form, const std::string& text);

// Puts `argument` in place of the template's "%s", then "<#>" becomes CR LF.
std::string FormatText(const std::string& templateText, const std::string& argument);

// Evaluates one [Variables] record and appends "name?value" to VariablesList.
void ReadVariable(TForm1& form, const std::string& record);

// Evaluates every [Variables] record in file order.
void ReadVariables(TForm1& form);

}  // namespace kw
