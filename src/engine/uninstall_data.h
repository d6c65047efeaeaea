// The uninstall data: the INI document that the run builds in the work folder
// and places beside the uninstaller (script/uninstall_format.h holds its format).
#pragma once

#include <string>

#include "form/form.h"
#include "script/uninstall_format.h"

namespace kw {

inline constexpr const char* kUninstallDataName = "kwuninstall.ini";

// The five sections whose lines are numbered by the run's own counters.
enum class CountedSection { Folders, Files, RegistryKeys, RegistryValues, IniValues };

const char* SectionName(CountedSection section);

// Writes `value` under the section's counter and advances the counter. No
// check for duplicates.
void AppendUninstallLine(TForm1& form, CountedSection section, const std::string& value);

// Adds `value` to `section` unless a line of the section already holds it
// (letter case ignored); the new key is the number of keys the section had.
void AddUninstallEntry(TForm1& form, const std::string& section, const std::string& value);

// Opens the document for the run: a copy of the installation folder's
// Uninstall.ini when the destination is fixed to a previous installation
// (counters continue after its lines), otherwise a new, empty document. It
// is held in memory; the end of the run saves it to the work folder before
// it is placed.
void OpenUninstallData(TForm1& form);

// [Messages], [Updater] and [General]; ProgramGroupDir only gets its place
// among the keys of [General] (WriteProgramGroupDir).
void WriteUninstallHeader(TForm1& form);

// [General] ProgramGroupDir, after the file stage: its Programs menu folder
// comes from the shell, which a silent run is still starting beside the
// file stage (StartProgramsMenuLookUp). Nothing reads the document before
// it is saved.
void WriteProgramGroupDir(TForm1& form);

}  // namespace kw
