// The built-in prerequisites at start-up: each demand met and unmet, in the
// wizard and silently, the offer to install a missing runtime, the program
// that must be closed, and /N.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine_run_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// Builds the language file for these tests by inserting numbered messages right after the run's
// "[Messages]" header. ReplaceAll only adds them if that header is written exactly, CRLF included;
// otherwise nothing is inserted and every expected box text below fails. "%s" is filled with the
// demanded version or program name, and "<#>" is expected to come out as CRLF, as messages 6 and 7
// show in the box texts checked later.
std::string PrerequisiteLanguageFile() {
  // The run's file has a [Messages] section already: these join it.
  return ReplaceAll(RunLanguageFile(), "[Messages]\r\n",
                    "[Messages]\r\n"
                    "2=This installation requires a 64-bit version of Windows.\r\n"
                    "3=This installation requires Windows %s.\r\n"
                    "4=This installation requires Administrator Privileges.\r\n"
                    "5=This installation requires an Active Internet Connection.\r\n"
                    "6=Please close the following application:<#>\"%s\"\r\n"
                    "7=Needs .NET Framework %s<#>Install it now?\r\n"
                    "8=Needs Internet Explorer %s\r\n"
                    "9=Needs Acrobat Reader %s\r\n"
                    "10=Needs Java %s\r\n"
                    "24=Needs SQL Server Compact %s\r\n"
                    "26=Needs SQL Server Express %s\r\n"
                    "27=Needs \"%s\"\r\n"
                    "28=Please restart this setup program after installing "
                    "prerequisite.\r\n");
}

// Every case builds a fresh PrerequisiteSetup, so no language file, registry value or process list
// carries over from one case to the next.
struct PrerequisiteSetup : FakeSetup {
  PrerequisiteSetup() {
    // The messages are installed under the name "Englishkw.lng", which is where the setup is
    // expected to find the prerequisite texts.
    SetConfigFile("Englishkw.lng", PrerequisiteLanguageFile());
    // Cases that need another Windows class overwrite this version in their machine lambda, which
    // runs after construction.
    system.version = OsVersion{6, 1, 2};  // Windows 7
  }
};

// Caption every prerequisite box is checked against; "<AppName>" in these scripts expands to "Test
// App", as the close-app and web-link texts show.
constexpr const char* kCaption = "Setup - Test App 1.0";
// The .NET level tests write both an "Install" DWORD of 1 and a "Version" string under this key;
// the detector test shows that this pair with "4.5.51209" reads as level 9.
constexpr const char* kDotNet4Full = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";

// Demands that cannot be met by installing something end the setup with
// their message (none when silent) and code 3; met, they pass quietly.
TEST(BuiltInPrerequisites, FatalDemandsMetAndUnmet) {
  // machine adjusts the fake system starting from the default Win7 machine; a null message marks a
  // demand that is met and must show no box.
  struct Case {
    const char* what;
    const char* keys;
    std::function<void(fake::FakeSystem&)> machine;
    const char* message;  // nullptr: met
  } cases[] = {
      {"64-bit needed, 32-bit Windows", "x64=1\r\n", [](fake::FakeSystem& s) { s.isWow64 = false; },
       "This installation requires a 64-bit version of Windows."},
      {"64-bit needed and there", "x64=1\r\n", [](fake::FakeSystem& s) { s.isWow64 = true; }, nullptr},
      {"Windows 7 and 8 forbidden on 7", "Win7=0\r\nWin8=0\r\n", [](fake::FakeSystem&) {},
       "This installation requires Windows 95/98/ME/NT/2000/XP/Server "
       "2003/Vista."},
      {"every class forbidden",
       "Win9x=0\r\nWinNT=0\r\nWin2000=0\r\nWinXP=0\r\nWinSrv2003=0\r\nWinVista="
       "0\r\nWin7=0\r\nWin8=0\r\n",
       [](fake::FakeSystem&) {}, "This installation requires Windows ."},
      {"Vista forbidden on 7", "WinVista=0\r\n", [](fake::FakeSystem&) {}, nullptr},
      {"unknown Windows allowed", "Win8=0\r\n",
       [](fake::FakeSystem& s) {
         // Version 10.0 reads as WinUnknow, so forbidding Win8 leaves it allowed; the next case
         // forbids it through the WinUnknow key itself.
         s.version = OsVersion{10, 0, 2};
       },
       nullptr},
      {"unknown Windows forbidden by its own key", "WinUnknow=0\r\n",
       [](fake::FakeSystem& s) {
         // The message joins the names of the allowed classes with "/". With only WinUnknow
         // forbidden, all eight named classes appear. When every class is forbidden, the list is
         // empty, which leaves "Windows ." in the earlier case.
         s.version = OsVersion{10, 0, 2};
       },
       "This installation requires Windows 95/98/ME/NT/2000/XP/Server "
       "2003/Vista/7/8."},
      {"rights needed, user without", "Admin=1\r\n", [](fake::FakeSystem& s) { s.isAdmin = false; },
       "This installation requires Administrator Privileges."},
      {"rights needed, 9x user", "Admin=1\r\n",
       [](fake::FakeSystem& s) {
         // On platform 1 everyone counts as an administrator, so the Admin demand passes even
         // though isAdmin is false.
         s.isAdmin = false;
         s.version = OsVersion{4, 10, 1};
       },
       nullptr},
      {"Internet needed, none", "Internet=1\r\n", [](fake::FakeSystem&) {},
       "This installation requires an Active Internet Connection."},
      {"Internet needed and there", "Internet=1\r\n", [](fake::FakeSystem& s) { s.internetReachable = true; }, nullptr},
      {"close app, empty name never asks", "CloseApp=1\r\n",
       [](fake::FakeSystem& s) {
         // CloseApp without a CloseAppFile gives an empty name, and an empty name matches no
         // process, so no box appears even though tool.exe is running.
         s.processes = {{"tool.exe", 4}};
       },
       nullptr},
  };
  // Each case runs in the wizard and again with "/S". A met demand leaves the wizard open
  // (nullopt); a silent run finishes with kExitSuccess.
  for (const bool silent : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (silent ? ", silent" : ", wizard"));
      PrerequisiteSetup setup;
      setup.script = DefaultScript() + c.keys;
      // Applied after the script is set and before Start, so the changed machine is what the
      // checks see.
      c.machine(setup.system);
      if (silent) setup.system.arguments = {"/S"};
      // Start returns nullopt while the wizard is still showing, or otherwise the exit code.
      const std::optional<int> code = setup.Start();
      if (c.message == nullptr) {
        EXPECT_EQ(code, silent ? std::optional<int>(kExitSuccess) : std::nullopt);
        EXPECT_TRUE(setup.dialogs.boxes.empty()) << setup.dialogs.Describe();
        continue;
      }
      EXPECT_EQ(code, kExitRequirementNotMet);
      // An unmet demand must not leave the work folder behind, in either mode.
      EXPECT_FALSE(setup.files.FolderExists(setup.WorkDir()));
      if (silent) {
        EXPECT_TRUE(setup.dialogs.boxes.empty()) << setup.dialogs.Describe();
        continue;
      }
      ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
      const MessageRequest& box = setup.dialogs.boxes[0].request;
      setup.dialogs.boxes[0].answered = true;
      EXPECT_EQ(box.text, c.message);
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.icon, MsgIcon::Warning);
      EXPECT_EQ(box.buttons, MsgButtons::Ok);
      // The warning box is shown without an owner window.
      EXPECT_FALSE(box.ownedByWindow);
    }
  }
}

// /N skips every check, the custom ones included.
TEST(BuiltInPrerequisites, SwitchNSkipsThemAll) {
  PrerequisiteSetup setup;
  // Demands x64, Admin and Internet and adds one custom row in [Prerequisites], whose fields are
  // separated by "*?"; without /n each of these would be checked.
  setup.script = DefaultScript() +
                 "x64=1\r\nAdmin=1\r\nInternet=1\r\n[Prerequisites]\r\n0=Tool*?"
                 "C:\\t.exe*?*?FILE DOESN'T EXIST*?C:\\tool.dll\r\n";
  setup.system.isWow64 = false;
  setup.system.isAdmin = false;
  // The switch is given in lower case here and still takes effect.
  setup.system.arguments = {"/n"};
  EXPECT_EQ(setup.Start(), std::nullopt);
  EXPECT_TRUE(setup.dialogs.boxes.empty());
  // No URL is probed, so the Internet demand is skipped outright rather than checked and then
  // ignored.
  EXPECT_TRUE(setup.system.probedUrls.empty());
}

// Retry checks again (from the 64-bit check on); Cancel ends the setup.
TEST(BuiltInPrerequisites, ProgramToCloseAsksUntilClosed) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "retry");
    PrerequisiteSetup setup;
    setup.script = DefaultScript() +
                   "CloseApp=1\r\nCloseAppFile=<ProgramFiles>"
                   "\\Tool\\Tool.exe\r\nCloseAppText=<AppName> Tool\r\n";
    // The listed name is upper case while CloseAppFile ends in "Tool.exe". On the default NT
    // platform only the file-name part is compared, and case is ignored, so the two match.
    setup.system.processes = {{"TOOL.EXE", 31}};
    setup.system.arguments = {"/S"};  // the question comes all the same
    // The Retry branch clears the process list before answering, so the recheck finds nothing
    // running and only one box is recorded; the Cancel branch leads to kExitCancelled.
    setup.dialogs.responder = [&](const MessageRequest&) -> std::optional<MsgResult> {
      if (cancel) return MsgResult::Cancel;
      setup.system.processes.clear();  // the user closed it
      return MsgResult::Retry;
    };
    EXPECT_EQ(setup.Start(), cancel ? kExitCancelled : kExitSuccess);
    ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
    // "<AppName> Tool" fills "%s", and "<#>" becomes CRLF.
    EXPECT_EQ(setup.dialogs.boxes[0].request.text, "Please close the following application:\r\n\"Test App Tool\"");
    EXPECT_EQ(setup.dialogs.boxes[0].request.buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(setup.dialogs.boxes[0].request.caption, kCaption);
  }
}

// A missing runtime is offered for installation, silent or not: No ends the
// setup (2); Yes runs the installer and checks again; an installer that
// installs nothing brings the question back; a web link is opened and the
// setup ends (3) after asking the user to start it again.
TEST(BuiltInPrerequisites, MissingRuntimeOffersItsInstaller) {
  const std::string ieKey = "SOFTWARE\\Microsoft\\Internet Explorer";
  const std::string installer = "C:\\Setup\\ie_setup.exe";
  // LinkIE holds the installer path followed by its arguments. The path is quoted when the
  // installer is started and the rest is passed as is, giving "\"C:\\Setup\\ie_setup.exe\" /q
  // /norestart".
  const std::string keys = "IE=1\r\nIEVersion=9.0\r\nLinkIE=" + installer + " /q /norestart\r\n";
  struct Case {
    const char* what;
    const char* installed;  // IE version before
    std::vector<MsgResult> answers;
    int installsAfterRun;  // the installer installs IE 9 on this run (0: never)
    std::optional<int> code;
    // Number of times the installer must have been started when Start returns.
    size_t runs;
  } cases[] = {
      {"met (above)", "10.0", {}, 0, kExitSuccess, 0},
      {"met (equal)", "9.0", {}, 0, kExitSuccess, 0},
      {"below, No", "8.0", {MsgResult::No}, 0, kExitCancelled, 0},
      {"below, Yes, installed", "8.0", {MsgResult::Yes}, 1, kExitSuccess, 1},
      {"below, installer fails once", "", {MsgResult::Yes, MsgResult::Yes}, 2, kExitSuccess, 2},
      {"below, Yes then No", "", {MsgResult::Yes, MsgResult::No}, 0, kExitCancelled, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrerequisiteSetup setup;
    setup.script = DefaultScript() + keys;
    setup.system.arguments = {"/S"};
    // An empty version leaves the key unwritten, so the machine starts with no version at all.
    if (*c.installed) setup.registry.PutString(RegRoot::LocalMachine, ieKey, "Version", c.installed);
    setup.files.PutFile(installer, Bytes("MZ"));
    int runs = 0;
    // Counts each start and writes Version "9.0" only on the start whose number equals
    // installsAfterRun. With 0 the counter never matches, so the installer installs nothing. For
    // "installer fails once", the first start changes nothing, the question comes back, and the
    // second start installs.
    setup.system.programs[installer].onRun = [&] {
      if (++runs == c.installsAfterRun) setup.registry.PutString(RegRoot::LocalMachine, ieKey, "Version", "9.0");
    };
    // Answers are queued in order, and each offer box takes the next one.
    for (MsgResult answer : c.answers) setup.dialogs.Answer(answer);
    EXPECT_EQ(setup.Start(), c.code);
    EXPECT_EQ(setup.system.started.size(), c.runs);
    for (const auto& start : setup.system.started) {
      EXPECT_EQ(start.commandLine, "\"" + installer + "\" /q /norestart");
      // The working folder is the installer's own folder with a trailing backslash.
      EXPECT_EQ(start.folder, "C:\\Setup\\");
      EXPECT_EQ(start.showMode, 1);
    }
    // Equal counts show that each queued answer was used by exactly one offer box.
    ASSERT_EQ(setup.dialogs.boxes.size(), c.answers.size());
    for (const auto& box : setup.dialogs.boxes) {
      EXPECT_EQ(box.request.text, "Needs Internet Explorer 9.0");
      EXPECT_EQ(box.request.buttons, MsgButtons::YesNo);
    }
  }

  PrerequisiteSetup web;
  // A LinkDN that is a URL is opened through the shell instead of being started as a program;
  // level 6 is named "3.5 SP1" in the message.
  web.script = DefaultScript() + "dotNET=1\r\ndotNETVersion=6\r\nLinkDN=https://example.com/<AppName>\r\n";
  web.dialogs.Answer(MsgResult::Yes);
  web.dialogs.Answer(MsgResult::Ok);
  // After opening the link, the setup asks the user to restart it and ends with
  // kExitRequirementNotMet, even though Yes was answered.
  EXPECT_EQ(web.Start(), kExitRequirementNotMet);
  ASSERT_EQ(web.dialogs.boxes.size(), 2u);
  EXPECT_EQ(web.dialogs.boxes[0].request.text, "Needs .NET Framework 3.5 SP1\r\nInstall it now?");
  EXPECT_EQ(web.dialogs.boxes[1].request.text, "Please restart this setup program after installing prerequisite.");
  EXPECT_EQ(web.dialogs.boxes[1].request.caption, kCaption);
  ASSERT_EQ(web.shell.opened.size(), 1u);
  // "<AppName>" is expanded inside the link before it is opened.
  EXPECT_EQ(web.shell.opened[0].file, "https://example.com/Test App");
  EXPECT_EQ(web.shell.opened[0].parameters, "");
  EXPECT_TRUE(web.system.started.empty());
}

// A machine with exactly the demanded level of .NET, SQL Server Compact or
// Express is not asked to install it; one level more is asked for.
TEST(BuiltInPrerequisites, RuntimeLevelsAtTheirExactBoundary) {
  const std::string compact = "SOFTWARE\\Microsoft\\Microsoft SQL Server Compact Edition\\v3.5\\ENU";
  const std::string tools = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\90\\Tools\\ClientSetup\\CurrentVersion";
  const struct {
    const char* what;
    const char* keys;  // the demand, without its level
    const char* versionKey;
    // The level the install lambda leaves on the machine, for example level 9 for .NET
    // "4.5.51209".
    int installedLevel;
    std::function<void(fake::FakeRegistry&)> install;
  } cases[] = {
      {".NET 4.5", "dotNET=1\r\n", "dotNETVersion", 9,
       [](fake::FakeRegistry& r) {
         r.PutDword(RegRoot::LocalMachine, kDotNet4Full, "Install", 1);
         r.PutString(RegRoot::LocalMachine, kDotNet4Full, "Version", "4.5.51209");
       }},
      {"SQL Server Compact 3.5 SP2", "SQL=1\r\n", "SQLVersion", 2,
       [&](fake::FakeRegistry& r) {
         r.PutString(RegRoot::LocalMachine, compact, "DesktopRuntimeVersion", "3.5.8080.0");
         r.PutString(RegRoot::LocalMachine, compact, "DesktopRuntimeServicePackLevel", "2");
       }},
      {"SQL Server 2005 SP2", "SQLE=1\r\n", "SQLEVersion", 2,
       [&](fake::FakeRegistry& r) { r.PutString(RegRoot::LocalMachine, tools, "CurrentVersion", "9.00.3042"); }},
  };
  for (const auto& c : cases) {
    // Demands one level below, equal to and one above the installed one. Only the level above is
    // offered, for example .NET installed at 9 with 10 demanded.
    for (const int demanded : {c.installedLevel - 1, c.installedLevel, c.installedLevel + 1}) {
      SCOPED_TRACE(std::string(c.what) + " installed, level " + std::to_string(demanded) + " demanded");
      PrerequisiteSetup setup;
      setup.script = DefaultScript() + c.keys + c.versionKey + "=" + std::to_string(demanded) + "\r\n";
      c.install(setup.registry);
      // Answering No to the offer ends with kExitCancelled; without an offer the wizard keeps
      // running and Start returns nullopt.
      const bool asked = demanded > c.installedLevel;
      if (asked) setup.dialogs.Answer(MsgResult::No);
      EXPECT_EQ(setup.Start(), asked ? std::optional<int>(kExitCancelled) : std::nullopt);
      EXPECT_EQ(setup.dialogs.boxes.size(), asked ? 1u : 0u);
    }
  }
}

// Each runtime asks with its own message and the name of the demanded level.
TEST(BuiltInPrerequisites, EachRuntimeNamesItsLevel) {
  struct Case {
    const char* keys;
    const char* text;
  } cases[] = {
      {"dotNET=1\r\ndotNETVersion=9\r\n", "Needs .NET Framework 4.5\r\nInstall it now?"},
      {"dotNET=1\r\ndotNETVersion=12\r\n", "Needs .NET Framework 12\r\nInstall it now?"},
      {"AR=1\r\nARVersion=XI (11.0)\r\n", "Needs Acrobat Reader XI (11.0)"},
      {"Java=1\r\n", "Needs Java 1.2"},
      {"SQL=1\r\nSQLVersion=2\r\n", "Needs SQL Server Compact 3.5 SP2"},
      {"SQLE=1\r\nSQLEVersion=7\r\n", "Needs SQL Server Express 2008 R2"},
  };
  // Every case answers No, so each must end with kExitCancelled after exactly one box. A .NET
  // level beyond the named ones, such as 12, is shown as the bare number, and Java without a
  // version names "1.2".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PrerequisiteSetup setup;
    setup.script = DefaultScript() + c.keys;
    setup.dialogs.Answer(MsgResult::No);
    EXPECT_EQ(setup.Start(), kExitCancelled);
    ASSERT_EQ(setup.dialogs.boxes.size(), 1u);
    EXPECT_EQ(setup.dialogs.boxes[0].request.text, c.text);
  }
  // Met: .NET 4.5 satisfies level 0, Acrobat XI with 10.0 and 11.0 installed.
  PrerequisiteSetup met;
  // dotNET without dotNETVersion demands level 0, which the 4.5 install meets; ARVersion "XI
  // (11.0)" is met by the "11.0" subkey.
  met.script = DefaultScript() + "dotNET=1\r\nAR=1\r\nARVersion=XI (11.0)\r\n";
  met.registry.PutDword(RegRoot::LocalMachine, kDotNet4Full, "Install", 1);
  met.registry.PutString(RegRoot::LocalMachine, kDotNet4Full, "Version", "4.5.51209");
  for (const char* v : {"10.0", "11.0"})
    met.registry.Create(RegRoot::LocalMachine, std::string("SOFTWARE\\Adobe\\Acrobat Reader\\") + v, false);
  EXPECT_EQ(met.Start(), std::nullopt);
}

}  // namespace
}  // namespace kw::test
