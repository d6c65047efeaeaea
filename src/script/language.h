// Language files and the interface font.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// A text of the open language file; `fallback` when the key is missing.
std::string LanguageText(TForm1& form, const std::string& section, int key, const std::string& fallback = "");

// Lists the language files of the work folder into ComboLng, selects one and
// applies it; ends the setup (CorruptSetupExit 0) when there is none.
void ChooseLanguage(TForm1& form);

// Opens the language file and applies the texts shown before any page.
void ApplyLanguage(TForm1& form, const std::string& path);

// Builds the association check box from the script's [Extensions] section
// (" ." and the first field of each record), shows it and ticks it; nothing
// happens when the script has no such section.
void ShowAssociationCheckBox(TForm1& form);

// The user picked another language in ComboLng.
void ComboLngChange(TForm1& form);

// Adds the interface font carried by the setup (a *.ttf and font.ini in the
// work folder); every failure is ignored.
void LoadCustomFont(TForm1& form);

}  // namespace kw
