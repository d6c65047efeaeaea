// System facts: the Windows class of every reported version, rights on 9x and
// NT, the process lookup by executable name, the registered owner's keys and
// the bounded Internet probe.
#include <gtest/gtest.h>

#include "checks/system_info.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

// Traces: 5.2 on platform 2 is WinXP with wow64 and WinSrv2003 without it. 4.3 on platform 1 and
// 6.3 are WinUnknow, yet 7.5 is Win8, and a missing version is WinUnknow.
TEST(WindowsClass, FromTheReportedVersion) {
  struct Case {
    uint32_t major, minor, platform;
    bool wow64;
    const char* expected;
  } cases[] = {
      {4, 0, 1, false, "Win9x"},   // Windows 95
      {4, 0, 2, false, "WinNT"},   // NT 4.0
      {4, 10, 1, false, "Win9x"},  // 98
      {4, 90, 1, false, "Win9x"},  // ME
      {4, 3, 1, false, "WinUnknow"},  {5, 0, 2, false, "Win2000"},
      {5, 1, 2, false, "WinXP"},      {5, 2, 2, true, "WinXP"},  // XP Professional x64
      {5, 2, 2, false, "WinSrv2003"},                            // 32-bit Server 2003
      {6, 0, 2, false, "WinVista"},                              // also Server 2008
      {6, 0, 2, true, "WinVista"},    {6, 1, 2, true, "Win7"},
      {6, 2, 2, false, "Win8"},  // and every later Windows that reports 6.2
      {6, 3, 2, false, "WinUnknow"},  {7, 5, 2, false, "Win8"},
      {10, 0, 2, false, "WinUnknow"}, {3, 51, 2, false, "WinUnknow"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(WindowsClassOf(OsVersion{c.major, c.minor, c.platform}, c.wow64), c.expected)
        << c.major << "." << c.minor << " platform " << c.platform << " wow64 " << c.wow64;
  }
  EXPECT_STREQ(WindowsClassOf(std::nullopt, false), "WinUnknow");
}

// The version and wow64 flag are read from the system on each call, so changing the fake between
// calls changes the result.
TEST(WindowsClass, AsksTheSystem) {
  EngineRun run;
  run.system.version = OsVersion{5, 2, 2};
  run.system.isWow64 = true;
  EXPECT_STREQ(GetWindowsClass(run.form), "WinXP");
  run.system.isWow64 = false;
  EXPECT_STREQ(GetWindowsClass(run.form), "WinSrv2003");
  run.system.version = std::nullopt;
  EXPECT_STREQ(GetWindowsClass(run.form), "WinUnknow");
}

// Windows 9x has no groups: everyone counts as an administrator there.
TEST(SystemFacts, AdminRightsByPlatform) {
  EngineRun run;
  // The default version is on platform 2, where isAdmin decides the answer.
  run.system.isAdmin = false;
  EXPECT_FALSE(IsAdmin(run.form));
  run.system.version = OsVersion{4, 10, 1};
  EXPECT_TRUE(IsAdmin(run.form));
  run.system.version = OsVersion{5, 1, 2};
  run.system.isAdmin = true;
  EXPECT_TRUE(IsAdmin(run.form));
}

// Where the system has no membership check (Windows NT 4) the token's groups
// are read: Administrators or Power Users, present and enabled, and not only
// for denying access.
TEST(SystemFacts, AdminRightsFromTheTokensGroupsWithoutTheSystemCheck) {
  // Only kEnabled counts as membership; kDisabled and any value with kDenyOnly set do not.
  constexpr uint32_t kEnabled = 0x7, kDenyOnly = 0x10, kDisabled = 0x1;
  const struct {
    const char* what;
    std::optional<std::vector<TokenGroup>> groups;  // nullopt: the token cannot be read
    bool admin;
  } cases[] = {
      {"administrator", std::vector<TokenGroup>{{"S-1-5-32-545", kEnabled}, {"S-1-5-32-544", kEnabled}}, true},
      {"power user", std::vector<TokenGroup>{{"S-1-5-32-547", kEnabled}}, true},
      {"only enabled counts", std::vector<TokenGroup>{{"S-1-5-32-544", kDisabled}}, false},
      {"deny-only is no membership", std::vector<TokenGroup>{{"S-1-5-32-544", kDenyOnly | 0x4}}, false},
      {"another group's number", std::vector<TokenGroup>{{"S-1-5-32-5440", kEnabled}, {"S-1-5-21-544", kEnabled}},
       false},
      {"plain user", std::vector<TokenGroup>{{"S-1-1-0", kEnabled}, {"S-1-5-32-545", kEnabled}}, false},
      {"token not readable", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The answer must be the same with and without the system check. With the check, no group may
    // be read; without it, at least one read is needed.
    for (const bool systemCheck : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (systemCheck ? ", system check" : ", groups read"));
      EngineRun run;
      run.system.tokenMembershipCheck = systemCheck;
      // An unreadable token is modelled by an empty list together with tokenReadable false.
      run.system.tokenGroups = c.groups.value_or(std::vector<TokenGroup>{});
      run.system.tokenReadable = c.groups.has_value();
      // Reset so that only the reads made by IsAdmin are counted.
      run.system.tokenGroupReads = 0;
      EXPECT_EQ(IsAdmin(run.form), c.admin);
      if (systemCheck) {
        EXPECT_EQ(run.system.tokenGroupReads, 0);
      } else {
        EXPECT_GE(run.system.tokenGroupReads, 1);
      }
    }
  }
}

// NT lists file names and only the file-name part counts; 9x lists full
// paths, compared whole; letter case never matters.
TEST(SystemFacts, FindProcessByExecutableName) {
  struct Case {
    const char* what;
    uint32_t platform;
    std::vector<ProcessEntry> processes;
    const char* name;
    // FindProcess returns the id of the first match and -1 when nothing matches; platform 1 lists
    // full paths, platform 2 file names, and platform 3 matches nothing.
    int64_t expected;
  } cases[] = {
      {"NT, path given", 2, {{"explorer.exe", 10}, {"tool.exe", 42}}, "C:\\Apps\\Tool.exe", 42},
      {"NT, first of two", 2, {{"TOOL.EXE", 7}, {"tool.exe", 42}}, "tool.exe", 7},
      {"NT, not running", 2, {{"explorer.exe", 10}}, "tool.exe", -1},
      {"NT, empty name", 2, {{"explorer.exe", 10}}, "", -1},
      {"9x, whole path", 1, {{"C:\\APPS\\TOOL.EXE", 5}}, "c:\\apps\\tool.exe", 5},
      {"9x, file name only", 1, {{"C:\\APPS\\TOOL.EXE", 5}}, "tool.exe", -1},
      {"unknown platform", 3, {{"tool.exe", 5}}, "tool.exe", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRun run;
    // Only the platform varies between cases; 6.1 stays fixed.
    run.system.version = OsVersion{6, 1, c.platform};
    run.system.processes = c.processes;
    EXPECT_EQ(FindProcess(run.form, c.name), c.expected);
    EXPECT_EQ(IsProcessRunning(run.form, c.name), c.expected != -1);
  }
  EngineRun run;
  run.system.processes = {{"tool.exe", 1}};
  // A failed process listing gives -1 even though tool.exe is in the list.
  run.system.processListFails = true;
  EXPECT_EQ(FindProcess(run.form, "tool.exe"), -1);
}

TEST(SystemFacts, RegisteredOwnerFromThePlatformsKey) {
  EngineRun run;
  const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const std::string win9x = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOwner", "NT Owner");
  run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOrganization", "NT Org");
  run.registry.PutString(RegRoot::LocalMachine, win9x, "RegisteredOwner", "9x Owner");
  // On platform 2 the NT key is read. Only the lower-case names "user" and "company" are
  // understood, so "User" gives "".
  EXPECT_EQ(GetRegisteredInfo(run.form, "user"), "NT Owner");
  EXPECT_EQ(GetRegisteredInfo(run.form, "company"), "NT Org");
  EXPECT_EQ(GetRegisteredInfo(run.form, "User"), "");
  run.system.version = OsVersion{4, 10, 1};
  // On platform 1 the 9x key is read, which has no organization here, so "company" gives "".
  EXPECT_EQ(GetRegisteredInfo(run.form, "user"), "9x Owner");
  EXPECT_EQ(GetRegisteredInfo(run.form, "company"), "");
}

// A 64-bit setup reads the owner from the 64-bit view, a 32-bit one from the
// view its own process sees.
TEST(SystemFacts, RegisteredOwnerInTheSetupsView) {
  const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  for (const bool x64 : {false, true}) {
    SCOPED_TRACE(x64 ? "64-bit setup" : "32-bit setup");
    EngineRun run;
    run.Script(std::string("x64=") + (x64 ? "1" : "0") + "\r\n");
    run.system.isWow64 = true;
    // Both views hold different values, so the result shows which view was read; the last argument
    // true marks the 64-bit entries.
    run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOwner", "Owner 64", true);
    run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOwner", "Owner 32", false);
    run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOrganization", "Org 64", true);
    run.registry.PutString(RegRoot::LocalMachine, nt, "RegisteredOrganization", "Org 32", false);
    // Starting the wizard fills EUser and ECompany from the registered owner and organization.
    ASSERT_TRUE(run.StartWizard());
    EXPECT_EQ(run.form.EUser.Text(), x64 ? "Owner 64" : "Owner 32");
    EXPECT_EQ(run.form.ECompany.Text(), x64 ? "Org 64" : "Org 32");
  }
}

TEST(SystemFacts, InternetProbeIsBounded) {
  EngineRun run;
  EXPECT_FALSE(IsInternetConnected(run.form));
  run.system.internetReachable = true;
  EXPECT_TRUE(IsInternetConnected(run.form));
  // After both calls the fake has recorded two probes, the first an http URL, and the timeout must
  // be positive and at most ten seconds.
  ASSERT_EQ(run.system.probedUrls.size(), 2u);
  EXPECT_EQ(run.system.probedUrls[0].rfind("http://", 0), 0u);
  EXPECT_GT(run.system.probeTimeoutMs, 0u);
  EXPECT_LE(run.system.probeTimeoutMs, 10000u);
}

}  // namespace
}  // namespace kw::test
