/*
 * Lists the language files in the work folder, picks one, and applies its texts to the form's
 * title, labels and buttons. The choice starts from the script's default language; auto-detection
 * can then move it to a file whose id matches the system language. The chosen file is kept in
 * form.state.languageFile, which LanguageText reads by section and numeric key. ComboLngChange
 * applies a new pick from the combo box. LoadCustomFont adds a .ttf from the work folder as a font
 * resource and names faces after the file, then takes sizes and charset from font.ini when that
 * file exists.
 */
#include "script/language.h"

#include "script/placeholders.h"
#include "script/records.h"
#include "script/setup_keys.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr const char* kLanguagePattern = "\\*kw.lng";
constexpr const char* kLanguageSuffix = "kw.lng";
constexpr const char* kInfoSection = "Info";
constexpr const char* kInfoId = "id";
constexpr const char* kExtensionsSection = "Extensions";
constexpr int kAssociateTextKey = 6;  // [ShortcutsFolder]

constexpr const char* kFontPattern = "\\*.ttf";
constexpr const char* kFontIni = "\\font.ini";
constexpr const char* kFontSection = "Font";
// These defaults apply when font.ini lacks a key or holds text that is not a number.
constexpr IntKey kTextSize{"TextSize", 8};
constexpr IntKey kHeaderSize{"HeaderSize", 10};
constexpr IntKey kCharset{"Charset", 1};

std::string LanguagePath(TForm1& form, const std::string& language) {
  return form.state.workDir + "\\" + language + kLanguageSuffix;
}

// The chosen language file, read once into memory: a run reads hundreds of
// its texts, and each read through the profile functions opens and parses
// the file again. A file in UTF-16 or marked as UTF-8 stays with the profile
// functions, which convert it to the system's code page.
IniDocument OpenLanguageFile(TForm1& form, const std::string& path) {
  unsigned char mark[3] = {};
  size_t got = 0;
  // At most three bytes are read. A file that cannot be opened leaves got at 0 and goes to Load.
  if (std::unique_ptr<IReadFile> file = form.os.files.OpenRead(path)) got = file->Read(mark, sizeof mark).value_or(0);
  // FF FE and FE FF are the two UTF-16 byte-order marks.
  const bool utf16 = got >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF));
  const bool utf8 = got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
  if (utf16 || utf8) return IniDocument(form.os.profile, path);
  // ToFileAtOnce keeps the file on disk in step with every write made to the memory copy.
  return IniDocument::Load(form.os.files, form.os.profile, path, IniDocument::Writes::ToFileAtOnce);
}

int ReadFontKey(const IniDocument& ini, IntKey key) {
  return ini.ReadInteger(kFontSection, key.name, key.defaultValue);
}

void SetFace(Control& control, const std::string& face) {
  FontSpec font = control.Font();
  font.face = face;
  control.SetFont(font);
}

}  // namespace

std::string LanguageText(TForm1& form, const std::string& section, int key, const std::string& fallback) {
  // The key number is used as decimal text, so key 6 reads the key "6".
  return form.state.languageFile.ReadString(section, std::to_string(key), fallback);
}

void ShowAssociationCheckBox(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  if (!script.SectionExists(kExtensionsSection)) return;
  std::string extensions;
  for (const std::string& record : ReadListRecords(script, kExtensionsSection)) {
    const size_t separator = record.find(kFieldSeparator);
    // Each extension is the part of its record before the separator; "txt" followed by the
    // separator adds " .txt", and a record without a separator adds a bare " .".
    extensions += " ." + (separator == std::string::npos ? std::string() : record.substr(0, separator));
  }
  form.CheckAssociate.SetText(FormatText(LanguageText(form, "ShortcutsFolder", kAssociateTextKey), extensions));
  form.CheckAssociate.SetVisible(true);
  form.CheckAssociate.SetChecked(true);
}

void ChooseLanguage(TForm1& form) {
  SetupState& s = form.state;
  Control& combo = form.ComboLng;
  combo.ClearItems();
  combo.SetItemIndex(-1);
  for (const DirEntry& entry : form.os.files.List(s.workDir + kLanguagePattern)) {
    // The 6 is the length of kLanguageSuffix: "Englishkw.lng" lists as "English", and LanguagePath
    // rebuilds the file name from it.
    if (entry.isFolder || entry.name.size() < 6) continue;
    combo.AddItem(entry.name.substr(0, entry.name.size() - 6));
  }
  // With no language file, the setup is treated as corrupt.
  if (combo.Items().empty()) {
    s.setupScript.Close();
    s.variablesList.clear();
    CorruptSetupExit(form, 0);
  }

  const std::vector<std::string>& items = combo.Items();
  const std::string wanted = ReadSetup(s.setupScript, setup_key::DefaultLanguage);
  // The default language is matched without regard to case; if nothing matches, the index stays at
  // -1.
  for (size_t i = 0; i < items.size(); ++i) {
    if (EqualsNoCase(items[i], wanted)) {
      combo.SetItemIndex(static_cast<int>(i));
      break;
    }
  }
  // Each candidate is read through the profile functions, not loaded into memory.
  if (ReadSetup(s.setupScript, setup_key::AutoDetectLanguage)) {
    // The last file whose id equals the system's language wins.
    const std::string systemId = std::to_string(form.os.system.SystemDefaultLangId());
    for (size_t i = 0; i < items.size(); ++i) {
      const IniDocument candidate(form.os.profile, LanguagePath(form, items[i]));
      if (candidate.ReadString(kInfoSection, kInfoId) == systemId) combo.SetItemIndex(static_cast<int>(i));
    }
  }
  // With nothing selected, the path becomes workDir + "\\kw.lng".
  ApplyLanguage(form, LanguagePath(form, combo.ItemIndex() >= 0 ? items[combo.ItemIndex()] : ""));
}

void ApplyLanguage(TForm1& form, const std::string& path) {
  // The file is replaced first, because every LanguageText call below reads from it.
  form.state.languageFile = OpenLanguageFile(form, path);
  const std::string caption = ExpandPlaceholders(form, LanguageText(form, "Title", 0));
  form.Form.SetText(caption);
  form.ApplicationTitle.SetText(caption);
  form.Label1.SetText(ExpandPlaceholders(form, LanguageText(form, "Language", 0)));
  form.Label2.SetText(ExpandPlaceholders(form, LanguageText(form, "Language", 1)));
  form.BtnBack.SetText(LanguageText(form, "Buttons", 0));
  form.BtnNext.SetText(LanguageText(form, "Buttons", 1));
  form.BtnCancel.SetText(LanguageText(form, "Buttons", 2));
  // The check box text comes from the language file, so it is rebuilt on each language change.
  ShowAssociationCheckBox(form);
}

void ComboLngChange(TForm1& form) {
  form.state.languageFile.Close();
  const int index = form.ComboLng.ItemIndex();
  ApplyLanguage(form, LanguagePath(form, index >= 0 ? form.ComboLng.Items()[index] : ""));
  // Focus returns to the combo box only when it can take focus.
  if (form.ComboLng.CanFocus()) form.ComboLng.SetFocus();
}

void LoadCustomFont(TForm1& form) {
  SetupState& s = form.state;
  IFileSystem& fs = form.os.files;
  s.fontFile.clear();
  for (const DirEntry& entry : fs.List(s.workDir + kFontPattern)) {
    // The last .ttf file in the listing wins.
    if (!entry.isFolder) s.fontFile = s.workDir + "\\" + entry.name;
  }
  if (!s.fontFile.empty() && fs.FileExists(s.fontFile)) {
    if (form.os.shell.AddFontResourceFile(s.fontFile)) {
      form.os.shell.BroadcastFontChange();
      form.os.dialogs.ProcessMessages();
      // The face is named after the file, whatever the file holds.
      const std::string name = FileNameOf(s.fontFile);
      // Four characters, the ".ttf", are cut off, so "MyFont.ttf" gives the face "MyFont"; a name
      // shorter than four characters gives an empty face.
      const std::string face = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
      SetFace(form.Form, face);
      SetFace(form.Label1, face);
      SetFace(form.Text1, face);
    } else {
      // Not added: nothing to remove at exit, and the built-in faces stay.
      s.fontFile.clear();
    }
  }

  const std::string fontIni = s.workDir + kFontIni;
  // Without font.ini, the sizes and charset stay as the form has them.
  if (!fs.FileExists(fontIni)) return;
  const IniDocument ini(form.os.profile, fontIni);
  // Missing keys give charset 1, text size 8 and header size 10.
  const int charset = ReadFontKey(ini, kCharset);
  FontSpec window = form.Form.Font();
  window.pointSize = ReadFontKey(ini, kTextSize);
  window.charset = charset;
  form.Form.SetFont(window);
  FontSpec heading = form.Label1.Font();
  heading.pointSize = ReadFontKey(ini, kHeaderSize);
  heading.charset = window.charset;
  form.Label1.SetFont(heading);
  FontSpec title = form.Text1.Font();
  // The title uses the window's text size; it has no key of its own.
  title.pointSize = window.pointSize;
  title.charset = window.charset;
  form.Text1.SetFont(title);
  FontSpec cancel = form.BtnCancel.Font();
  cancel.charset = charset;
  // The cancel button takes only the charset; its size and face stay.
  form.BtnCancel.SetFont(cancel);
}

}  // namespace kw
