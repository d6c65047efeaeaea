// Minimal first version: picks the first language file. The full language
// handling replaces this.
#include "script/language.h"

#include "script/text_util.h"
#include "wizard/exit.h"

namespace kw {

std::string LanguageText(TForm1& form, const std::string& section, int key, const std::string& fallback) {
  return form.state.languageFile.ReadString(section, std::to_string(key), fallback);
}

void ChooseLanguage(TForm1& form) {
  form.ComboLng.ClearItems();
  for (const DirEntry& e : form.os.files.List(form.state.workDir + "\\*kw.lng")) {
    if (!e.isFolder) form.ComboLng.AddItem(e.name.substr(0, e.name.size() - 6));
  }
  if (form.ComboLng.Items().empty()) CorruptSetupExit(form, 0);
  form.ComboLng.SetItemIndex(0);
  ApplyLanguage(form, form.state.workDir + "\\" + form.ComboLng.Text() + "kw.lng");
}

void ApplyLanguage(TForm1& form, const std::string& path) {
  form.state.languageFile = IniDocument(form.os.profile, path);
}

void ComboLngChange(TForm1&) {}
void LoadCustomFont(TForm1&) {}

}  // namespace kw
