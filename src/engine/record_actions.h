// The per-record actions of the list stages of the installation run. Each
// takes the value of one record of its script section and ignores records it
// cannot use; failures are logged and reported by the action itself.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

void ApplyShortcutRecord(TForm1& form, const std::string& record);     // [Shortcuts]
void ApplyAssociationRecord(TForm1& form, const std::string& record);  // [Extensions]
void ApplyRegistryRecord(TForm1& form, const std::string& record);     // [Registry]
void ApplyIniRecord(TForm1& form, const std::string& record);          // [INI]
// [Environments]; true when the record changed a variable.
bool ApplyEnvironmentRecord(TForm1& form, const std::string& record);
void ApplyInstallItem(TForm1& form, const std::string& record);        // [Others]
// [Commands]; stage 0 before installation, 1 after the folder choice, 2 after installation.
void RunCommandRecord(TForm1& form, int commandStage, const std::string& record);

}  // namespace kw
