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

// The Programs menu folder of the program group: "<CommonProgramsMenu>" when
// [Setup] UserMenu (default 1) is 1, "<ProgramsMenu>" otherwise.
const char* ProgramsMenuPlaceholder(const IniDocument& script);

// Starts looking up the program group's Programs menu folder on a thread of
// its own. The shell's first look-up loads the shell and, with it, the
// window system and the font list, and builds the shell's folder tree (about
// 50 ms under Wine): a silent run, which needs the folder only for its
// uninstall data and shows nothing, does that beside its file stage. Every
// shell folder placeholder waits for it first.
void StartProgramsMenuLookUp(TForm1& form);

// Evaluates one [Variables] record and appends "name?value" to VariablesList.
void ReadVariable(TForm1& form, const std::string& record);

// Evaluates every [Variables] record in file order.
void ReadVariables(TForm1& form);

}  // namespace kw
