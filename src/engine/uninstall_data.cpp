/*
 * Builds the uninstall data, an in-memory IniDocument held in the setup state, from the run's
 * settings and the changes it makes. OpenUninstallData must come first: it resets the five
 * counters and either loads a copy of a previous installation's document, taking each counter from
 * its section's key count, or starts an empty one. AppendUninstallLine then numbers lines from
 * those counters, while AddUninstallEntry numbers from the section's current key count and skips
 * values already present. WriteUninstallHeader fills the messages and general settings, and
 * WriteProgramGroupDir later fills the one [General] value left empty.
 */
#include "engine/uninstall_data.h"

#include "script/language.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "base/text_util.h"

namespace kw {

namespace {

// Maps a section to its field of UninstallCounters; IniValues, and any value outside the enum,
// fall out of the switch to iniValues.
int32_t& CounterOf(UninstallCounters& counters, CountedSection section) {
  switch (section) {
    case CountedSection::Folders:
      return counters.folders;
    case CountedSection::Files:
      return counters.files;
    case CountedSection::RegistryKeys:
      return counters.registryKeys;
    case CountedSection::RegistryValues:
      return counters.registryValues;
    case CountedSection::IniValues:
      break;
  }
  return counters.iniValues;
}

const char* Flag(bool value) { return value ? "1" : "0"; }

std::string BuiltIn(TForm1& form, const char* name) { return ResolvePlaceholder(form, name).value_or(""); }

}  // namespace

// Uses the same fallback as CounterOf, so a section's name and its counter stay paired for every
// enum value.
const char* SectionName(CountedSection section) {
  switch (section) {
    case CountedSection::Folders:
      return uninstall_data::kFolders;
    case CountedSection::Files:
      return uninstall_data::kFiles;
    case CountedSection::RegistryKeys:
      return uninstall_data::kRegistryKeys;
    case CountedSection::RegistryValues:
      return uninstall_data::kRegistryValues;
    case CountedSection::IniValues:
      break;
  }
  return uninstall_data::kIniValues;
}

void AppendUninstallLine(TForm1& form, CountedSection section, const std::string& value) {
  int32_t& counter = CounterOf(form.state.counters, section);
  // The key is the counter before the increment: with files at 4, the line is written under key
  // "4" and the counter becomes 5.
  form.state.uninstallData.WriteString(SectionName(section), std::to_string(counter), value);
  ++counter;
}

void AddUninstallEntry(TForm1& form, const std::string& section, const std::string& value) {
  const IniDocument& data = form.state.uninstallData;
  const std::vector<std::string> keys = data.ReadKeys(section);
  for (const std::string& key : keys) {
    // Any existing line that matches with letter case ignored stops the write, so "C:\App" is
    // skipped when "c:\app" is already there.
    if (EqualsNoCase(data.ReadString(section, key), value)) return;
  }
  // With keys "0", "1" and "2" and no match, the value goes in under "3".
  data.WriteString(section, std::to_string(keys.size()), value);
}

void OpenUninstallData(TForm1& form) {
  SetupState& s = form.state;
  IFileSystem& fs = form.os.files;
  const std::string path = s.workDir + "\\" + kUninstallDataName;
  const std::string previous = form.Edit1.Text() + "\\" + uninstall_data::kFileName;
  // Reset before either branch, so a fresh document numbers every section from 0.
  s.counters = UninstallCounters{};
  // The document is kept in memory and written once, at the end of the run:
  // thousands of lines written through the profile functions would each
  // rewrite the whole file.
  if (!form.Edit1.Enabled() && fs.FileExists(previous) && fs.CopyFileTo(previous, path, true)) {
    s.uninstallData = IniDocument::Load(fs, form.os.profile, path, IniDocument::Writes::OnSave);
    for (CountedSection section : {CountedSection::Folders, CountedSection::Files, CountedSection::RegistryKeys,
                                   CountedSection::RegistryValues, CountedSection::IniValues}) {
      // Counters resume after the copied lines: a copied [Files] section with 12 keys makes the
      // next file line key "12".
      CounterOf(s.counters, section) = static_cast<int32_t>(s.uninstallData.ReadKeys(SectionName(section)).size());
    }
    return;
  }
  // A failed copy of the old document starts a fresh one, as for a new installation.
  if (fs.FileExists(path)) fs.RemoveFile(path);
  s.uninstallData = IniDocument::Load(fs, form.os.profile, path, IniDocument::Writes::OnSave);
}

void WriteUninstallHeader(TForm1& form) {
  using namespace uninstall_data;
  const SetupState& s = form.state;
  const IniDocument& data = s.uninstallData;
  const IniDocument& script = s.setupScript;

  // The language file's [Uninstall] texts become the uninstaller's messages.
  for (int k = 0; k < kMessageCount; ++k) {
    data.WriteString(kMessages, std::to_string(k), ExpandPlaceholders(form, LanguageText(form, "Uninstall", k)));
  }
  for (int k = 0; k < kUpdaterTextCount; ++k) {
    data.WriteString(kUpdater, std::to_string(k), ExpandPlaceholders(form, LanguageText(form, "Updater", k)));
  }

  data.WriteString(kGeneral, general::kAppName, BuiltIn(form, "<AppName>"));
  data.WriteString(kGeneral, general::kAppVersion, BuiltIn(form, "<AppVersion>"));
  data.WriteString(kGeneral, general::kGuid, BuiltIn(form, "<GUID>"));
  // Flag writes "1" for true and "0" for false.
  data.WriteString(kGeneral, general::kAdmin, Flag(s.admin));
  data.WriteString(kGeneral, general::kX64, Flag(s.x64));
  const std::string mainExecutable = ReadSetup(script, setup_key::MainExecutable);
  // An empty MainExecutable setting leaves the key out rather than writing it empty.
  if (!mainExecutable.empty())
    data.WriteString(kGeneral, general::kMainExecutable, ExpandPlaceholders(form, mainExecutable));
  data.WriteString(kGeneral, general::kInstallDir, WithoutTrailingBackslash(Trim(form.Edit1.Text())));
  data.WriteString(kGeneral, general::kProgramGroupDir, "");
  // The four uninstall keys are written only when the run has uninstall switched on; otherwise
  // [General] lacks them.
  if (s.uninstall) {
    const bool visitPage = ReadSetup(script, setup_key::VisitUninstallPage);
    // With VisitUninstallPage off, UninstallUrl is still written, but empty.
    data.WriteString(kGeneral, general::kUninstallUrl,
                     visitPage ? ExpandPlaceholders(form, ReadSetup(script, setup_key::UninstallURL)) : "");
    data.WriteString(kGeneral, general::kUninstallForce, Flag(ReadSetup(script, setup_key::UninstallForce)));
    data.WriteString(kGeneral, general::kUninstallRestart, Flag(ReadSetup(script, setup_key::UninstallRestart)));
    data.WriteString(kGeneral, general::kSilentMode, Flag(ReadSetup(script, setup_key::SilentUninstall)));
  }
  // UpdateUrl is written only when the Updater setting is on.
  if (ReadSetup(script, setup_key::Updater)) {
    data.WriteString(kGeneral, general::kUpdateUrl, ExpandPlaceholders(form, ReadSetup(script, setup_key::UpdateURL)));
  }
}

void WriteProgramGroupDir(TForm1& form) {
  using namespace uninstall_data;
  const std::string menu = BuiltIn(form, ProgramsMenuPlaceholder(form.state.setupScript));
  // A menu folder "X" and ComboBox1 text "App" give "X\App"; an unresolved placeholder makes
  // BuiltIn return "", giving "\App".
  form.state.uninstallData.WriteString(kGeneral, general::kProgramGroupDir, menu + "\\" + form.ComboBox1.Text());
}

}  // namespace kw
