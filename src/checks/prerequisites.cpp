#include "checks/prerequisites.h"

#include <functional>

#include "form/ask.h"
#include "checks/custom_prerequisites.h"
#include "engine/launch_target.h"
#include "engine/setup_file_check.h"
#include "checks/runtime_detectors.h"
#include "checks/system_info.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "script/setup_keys.h"
#include "form/process_end.h"

namespace kw {

namespace {

constexpr uint32_t kPassPauseMs = 100;
constexpr const char* kPrerequisitesSection = "Prerequisites";

enum Message : int {
  kNeeds64Bit = 2,
  kNeedsWindowsClass = 3,
  kNeedsAdmin = 4,
  kNeedsInternet = 5,
  kCloseProgram = 6,
  kNeedsDotNet = 7,
  kNeedsIE = 8,
  kNeedsAcrobatReader = 9,
  kNeedsJava = 10,
  kNeedsSqlCompact = 24,
  kNeedsSqlExpress = 26,
};

std::string Message(TForm1& form, int number, const std::string& argument = "") {
  return FormatText(LanguageText(form, "Messages", number), argument);
}

[[noreturn]] void FatalEnd(TForm1& form, int number, const std::string& argument = "") {
  ShowFatalMessage(form, Message(form, number, argument));
  EarlyExit(form, kExitRequirementNotMet);
}

// The allowed classes as the message names them: "95/98/ME/NT/...".
std::string AllowedClasses(const IniDocument& script) {
  const std::pair<BoolKey, const char*> classes[] = {{setup_key::Win9x, "95/98/ME/"},
                                                     {setup_key::WinNT, "NT/"},
                                                     {setup_key::Win2000, "2000/"},
                                                     {setup_key::WinXP, "XP/"},
                                                     {setup_key::WinSrv2003, "Server 2003/"},
                                                     {setup_key::WinVista, "Vista/"},
                                                     {setup_key::Win7, "7/"},
                                                     {setup_key::Win8, "8/"}};
  std::string list;
  for (const auto& [key, text] : classes) {
    if (ReadSetup(script, key)) list += text;
  }
  if (!list.empty()) list.pop_back();
  return list;
}

// A level from a version table; a level the table does not hold is named by
// its number.
template <size_t N>
std::string LevelName(const std::array<const char*, N>& names, int level) {
  return level >= 0 && level < static_cast<int>(N) ? names[level] : std::to_string(level);
}

// Offers to install a missing runtime: true when its installer ran and the
// checks are to start again; otherwise the setup ends.
bool OfferInstall(TForm1& form, int message, const std::string& argument, TextKey link) {
  // Asked in silent mode too: only the user can decide to install.
  if (Ask(form, {.text = Message(form, message, argument),
                 .caption = form.Form.Text(),
                 .buttons = MsgButtons::YesNo,
                 .icon = MsgIcon::Warning,
                 .silentAnswer = kAskedWhenSilent}) != MsgResult::Yes) {
    EarlyExit(form, kExitCancelled);
  }
  const std::string target = ExpandPlaceholders(form, ReadSetup(form.state.setupScript, link));
  FinishSilentPayloadCheck(form);
  if (!LaunchTarget(form, target, true, true)) EarlyExit(form, kExitRequirementNotMet);
  return true;
}

// One pass over the built-in demands: true when all are met, false when the
// pass is to be repeated (after Retry or an installer run).
bool BuiltInPass(TForm1& form) {
  const IniDocument& script = form.state.setupScript;
  if (form.state.x64 && !IsWow64(form)) FatalEnd(form, kNeeds64Bit);

  const std::string windowsClass = GetWindowsClass(form);
  if (!ReadSetup(script, BoolKey{windowsClass.c_str(), true})) {
    FatalEnd(form, kNeedsWindowsClass, AllowedClasses(script));
  }
  if (ReadSetup(script, setup_key::AdminRequired) && !IsAdmin(form)) FatalEnd(form, kNeedsAdmin);
  if (ReadSetup(script, setup_key::Internet) && !IsInternetConnected(form)) FatalEnd(form, kNeedsInternet);

  if (ReadSetup(script, setup_key::CloseApp) &&
      IsProcessRunning(form, ExpandPlaceholders(form, ReadSetup(script, setup_key::CloseAppFile)))) {
    if (Ask(form,
            {.text = Message(form, kCloseProgram, ExpandPlaceholders(form, ReadSetup(script, setup_key::CloseAppText))),
             .caption = form.Form.Text(),
             .buttons = MsgButtons::RetryCancel,
             .icon = MsgIcon::Warning,
             .silentAnswer = kAskedWhenSilent}) != MsgResult::Retry) {
      EarlyExit(form, kExitCancelled);
    }
    return false;
  }

  if (ReadSetup(script, setup_key::dotNET)) {
    const int wanted = ReadSetup(script, setup_key::dotNETVersion);
    if (wanted > GetDotNetLevel(form)) {
      return !OfferInstall(form, kNeedsDotNet, LevelName(DotNetVersionNames, wanted), setup_key::LinkDN);
    }
  }
  struct VersionDemand {
    BoolKey needed;
    TextKey version;
    std::function<std::string(TForm1&)> installed;
    int message;
    TextKey link;
  };
  const VersionDemand versions[] = {
      {setup_key::IE, setup_key::IEVersion, GetIEVersion, kNeedsIE, setup_key::LinkIE},
      {setup_key::AR, setup_key::ARVersion, GetAcrobatReaderVersion, kNeedsAcrobatReader, setup_key::LinkAR},
      {setup_key::Java, setup_key::JavaVersion, GetJavaVersion, kNeedsJava, setup_key::LinkJR},
  };
  for (const VersionDemand& demand : versions) {
    if (!ReadSetup(script, demand.needed)) continue;
    const std::string wanted = ReadSetup(script, demand.version);
    if (!VersionAtLeast(demand.installed(form), wanted))
      return !OfferInstall(form, demand.message, wanted, demand.link);
  }
  if (ReadSetup(script, setup_key::SQL)) {
    const int wanted = ReadSetup(script, setup_key::SQLVersion);
    if (wanted > GetSqlCompactLevel(form)) {
      return !OfferInstall(form, kNeedsSqlCompact, LevelName(SqlCompactVersionNames, wanted), setup_key::LinkSQL);
    }
  }
  if (ReadSetup(script, setup_key::SQLE)) {
    const int wanted = ReadSetup(script, setup_key::SQLEVersion);
    if (wanted > GetSqlExpressLevel(form)) {
      return !OfferInstall(form, kNeedsSqlExpress, LevelName(SqlExpressVersionNames, wanted), setup_key::LinkSQLE);
    }
  }
  return true;
}

}  // namespace

void ShowFatalMessage(TForm1& form, const std::string& text) {
  Ask(form, {.text = text, .caption = form.Form.Text(), .buttons = MsgButtons::Ok, .icon = MsgIcon::Warning});
}

void CheckPrerequisites(TForm1& form) {
  // Each custom record is settled once, before the built-in demands.
  for (const std::string& record : ReadListRecords(form.state.setupScript, kPrerequisitesSection)) {
    CheckCustomPrerequisite(form, record);
  }
  // A pass that follows another (after Retry, or after an installer ran)
  // waits first, so that what the user closed or installed can settle; the
  // first pass has nothing to wait for.
  while (!BuiltInPass(form)) form.os.system.SleepMs(kPassPauseMs);
}

}  // namespace kw
