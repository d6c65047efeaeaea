// Every [Setup] key of the setup script with its type and default: the one
// place that owns these names. Read them with ReadSetup(script, key).
#pragma once

#include <cstdint>

#include "platform/ini_document.h"

namespace kw {

// The section that every ReadSetup overload reads.
inline constexpr const char* kSetupSection = "Setup";

// The default is returned when the key is missing from [Setup].
struct TextKey {
  const char* name;
  const char* defaultValue;
};
struct IntKey {
  const char* name;
  int32_t defaultValue;
};
struct BoolKey {
  const char* name;
  bool defaultValue;
};

// The overload is chosen by the key's type, so each key constant decides both how its value is
// read and what the default is.
inline std::string ReadSetup(const IniDocument& script, TextKey key) {
  return script.ReadString(kSetupSection, key.name, key.defaultValue);
}
inline int32_t ReadSetup(const IniDocument& script, IntKey key) {
  return script.ReadInteger(kSetupSection, key.name, key.defaultValue);
}
inline bool ReadSetup(const IniDocument& script, BoolKey key) {
  return script.ReadBool(kSetupSection, key.name, key.defaultValue);
}

namespace setup_key {
// Product identity.
inline constexpr TextKey AppName{"AppName", ""};
// AppVersion, CompanyName, WebSite and SupportLink also feed the placeholders of the same names.
inline constexpr TextKey AppVersion{"AppVersion", ""};
inline constexpr TextKey CompanyName{"CompanyName", ""};
inline constexpr TextKey WebSite{"WebSite", ""};
inline constexpr TextKey SupportLink{"SupportLink", ""};
// GUID and BuildDate feed the <GUID> and <BuildDate> placeholders.
inline constexpr TextKey GUID{"GUID", ""};
inline constexpr TextKey BuildDate{"BuildDate", ""};
// Package layout.
inline constexpr IntKey EngineSize{"EngineSize", 0};
// Upper bound on the [Files] keys that FilesRecordCount lets the file stage visit; the default 0
// means no [Files] record is visited.
inline constexpr IntKey FilesCount{"FilesCount", 0};
inline constexpr IntKey FilesSize{"FilesSize", 0};
// Written by the packer: the setup file carries the integrity block.
inline constexpr BoolKey Checksums{"Checksums", false};
// Process flags.
inline constexpr BoolKey SilentInstall{"SilentInstall", false};
inline constexpr BoolKey x64{"x64", false};
// Admin and AdminRequired read the same "Admin" key with different defaults: a missing key counts
// as true at start-up but false for the prerequisite check.
inline constexpr BoolKey Admin{"Admin", true};                // at start-up
inline constexpr BoolKey AdminRequired{"Admin", false};       // the prerequisite check reads it so
inline constexpr BoolKey Uninstall{"Uninstall", false};
// Destination and program group (expanded where used).
inline constexpr TextKey InstallationPath{"InstallationPath", ""};
inline constexpr TextKey ProgramGroup{"ProgramGroup", ""};
// 1, also the default, makes ProgramsMenuPlaceholder choose "<CommonProgramsMenu>"; any other
// number chooses "<ProgramsMenu>".
inline constexpr IntKey UserMenu{"UserMenu", 1};
// Language.
inline constexpr TextKey DefaultLanguage{"DefaultLanguage", "English"};
inline constexpr BoolKey AutoDetectLanguage{"AutoDetectLanguage", false};
// Pages.
inline constexpr BoolKey DialogWelcome{"DialogWelcome", false};
inline constexpr BoolKey DialogLicense{"DialogLicense", false};
inline constexpr BoolKey DialogReadme{"DialogReadme", false};
inline constexpr BoolKey DialogUserInfo{"DialogUserInfo", false};
inline constexpr BoolKey DialogDestinationFolder{"DialogDestinationFolder", false};
inline constexpr BoolKey DialogProgramGroup{"DialogProgramGroup", false};
inline constexpr BoolKey DialogReady{"DialogReady", false};
inline constexpr BoolKey DialogFinish{"DialogFinish", false};
// Previous installation.
inline constexpr IntKey UpgradeMode{"UpgradeMode", 0};
inline constexpr BoolKey PromptUninstall{"PromptUninstall", true};
inline constexpr BoolKey DisableUpdate{"DisableUpdate", true};
// Page input.
inline constexpr BoolKey AcceptAgreement{"AcceptAgreement", false};
inline constexpr BoolKey InfoUserName{"InfoUserName", false};
inline constexpr BoolKey InfoUserNameReq{"InfoUserNameReq", false};
inline constexpr BoolKey InfoCompany{"InfoCompany", false};
inline constexpr BoolKey InfoCompanyReq{"InfoCompanyReq", false};
inline constexpr BoolKey InfoCustom{"InfoCustom", false};
inline constexpr BoolKey InfoCustomReq{"InfoCustomReq", false};
inline constexpr TextKey InfoCustomName{"InfoCustomName", ""};
inline constexpr IntKey SelectFolderMode{"SelectFolderMode", 0};
// Finish page.
inline constexpr BoolKey RestartComputer{"RestartComputer", false};
inline constexpr BoolKey LaunchFile{"LaunchFile", false};
inline constexpr BoolKey LaunchFileChecked{"LaunchFileChecked", false};
inline constexpr TextKey LaunchFileName{"LaunchFileName", ""};
inline constexpr BoolKey ViewReadme{"ViewReadme", false};
inline constexpr BoolKey ViewReadmeChecked{"ViewReadmeChecked", false};
inline constexpr TextKey ViewReadmeFile{"ViewReadmeFile", ""};
inline constexpr BoolKey CustomAction{"CustomAction", false};
inline constexpr BoolKey CustomActionChecked{"CustomActionChecked", false};
inline constexpr TextKey CustomActionName{"CustomActionName", ""};
inline constexpr TextKey CustomActionCommand{"CustomActionCommand", ""};
// Uninstall data.
inline constexpr TextKey MainExecutable{"MainExecutable", ""};
inline constexpr BoolKey ShowAddRemove{"ShowAddRemove", false};
inline constexpr BoolKey SilentUninstall{"SilentUninstall", false};
inline constexpr BoolKey UninstallForce{"UninstallForce", false};
inline constexpr BoolKey UninstallRestart{"UninstallRestart", false};
inline constexpr BoolKey VisitUninstallPage{"VisitUninstallPage", false};
inline constexpr TextKey UninstallURL{"UninstallURL", ""};
inline constexpr BoolKey Updater{"Updater", false};
inline constexpr TextKey UpdateURL{"UpdateURL", ""};
// Prerequisites.
inline constexpr BoolKey Win9x{"Win9x", true};
inline constexpr BoolKey WinNT{"WinNT", true};
inline constexpr BoolKey Win2000{"Win2000", true};
inline constexpr BoolKey WinXP{"WinXP", true};
inline constexpr BoolKey WinSrv2003{"WinSrv2003", true};
inline constexpr BoolKey WinVista{"WinVista", true};
inline constexpr BoolKey Win7{"Win7", true};
inline constexpr BoolKey Win8{"Win8", true};
inline constexpr BoolKey Internet{"Internet", false};
inline constexpr BoolKey CloseApp{"CloseApp", false};
inline constexpr TextKey CloseAppFile{"CloseAppFile", ""};
inline constexpr TextKey CloseAppText{"CloseAppText", ""};
inline constexpr BoolKey dotNET{"dotNET", false};
// The version keys of .NET and the SQL prerequisites are numbers, while those of IE, AR and Java
// are text with their own defaults.
inline constexpr IntKey dotNETVersion{"dotNETVersion", 0};
inline constexpr BoolKey IE{"IE", false};
inline constexpr TextKey IEVersion{"IEVersion", "3.0"};
inline constexpr BoolKey AR{"AR", false};
inline constexpr TextKey ARVersion{"ARVersion", "5.0"};
inline constexpr BoolKey Java{"Java", false};
inline constexpr TextKey JavaVersion{"JavaVersion", "1.2"};
inline constexpr BoolKey SQL{"SQL", false};
inline constexpr IntKey SQLVersion{"SQLVersion", 0};
inline constexpr BoolKey SQLE{"SQLE", false};
inline constexpr IntKey SQLEVersion{"SQLEVersion", 0};
// These link keys default to an empty text.
inline constexpr TextKey LinkDN{"LinkDN", ""};
inline constexpr TextKey LinkIE{"LinkIE", ""};
inline constexpr TextKey LinkAR{"LinkAR", ""};
inline constexpr TextKey LinkJR{"LinkJR", ""};
inline constexpr TextKey LinkSQL{"LinkSQL", ""};
inline constexpr TextKey LinkSQLE{"LinkSQLE", ""};
}  // namespace setup_key

}  // namespace kw
