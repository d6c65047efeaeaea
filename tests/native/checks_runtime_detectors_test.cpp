// The runtime detectors read the runtimes' public registry keys; versions are
// compared by their major number and the first digit of the minor number.
#include <gtest/gtest.h>

#include "checks/runtime_detectors.h"
#include "engine_run_support.h"

namespace kw::test {
namespace {

constexpr RegRoot kLM = RegRoot::LocalMachine;
// Common prefix of the .NET setup keys used by the rows below.
const std::string kNdp = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";

// Traces: "9.11.9600.16384" reads as 9.1, which is at least 9.0; "1.10" reads as 1.1, which is
// below 1.2; a required value like "XI (11.0)" compares as 11.0. An empty installed or required
// value, or one without digits, always gives false.
TEST(VersionAtLeast, MajorAndFirstMinorDigitCount) {
  struct Case {
    const char* installed;
    const char* required;
    bool expected;
  } cases[] = {
      {"9.11.9600.16384", "9.0", true},  // reads as 9.1
      {"9.11.9600.16384", "10.0", false},
      {"8.0", "8.0", true},
      {"8.0", "8.1", false},
      {"1.10", "1.2", false},  // 1.10 reads as 1.1
      {"11.0", "XI (11.0)", true},
      {"10.0", "XI (11.0)", false},
      {"10.0", "X (10.0)", true},
      {"7", "6.5", true},  // no "." : its first character
      {"", "3.0", false},
      {"0.0", "0.0", true},
      {"abc", "1.0", false},
      {"2.0", "", false},
      {"1.8", "1.8.0_45", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionAtLeast(c.installed, c.required), c.expected) << c.installed << " vs " << c.required;
  }
}

TEST(RuntimeDetectors, DotNetLevelWalksTheRowsInOrder) {
  struct Entry {
    std::string key, value;
    // Without data only the key is created, which is all the 1.0 policy row needs.
    std::optional<RegValue> data;  // nullopt: the key only
  };
  // flag and text build the DWORD and string values the rows need, so a case can give "Install"
  // the wrong type.
  auto flag = [](uint32_t v) {
    RegValue r;
    r.type = RegType::Dword;
    r.dword = v;
    return r;
  };
  auto text = [](const char* t) {
    RegValue r;
    r.type = RegType::String;
    r.text = t;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // -1 means no .NET was found.
    int expected;
  } cases[] = {
      {"nothing", {}, -1},
      {"1.0 policy key", {{"SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.0", "", std::nullopt}}, 0},
      {"2.0", {{kNdp + "v2.0.50727", "Install", flag(1)}}, 2},
      {"2.0 not installed", {{kNdp + "v2.0.50727", "Install", flag(0)}}, -1},
      {"3.0 without 2.0", {{kNdp + "v3.0", "Install", flag(1)}}, -1},
      {"3.5 SP1",
       {{kNdp + "v2.0.50727", "Install", flag(1)},
        {kNdp + "v3.0", "Install", flag(1)},
        {kNdp + "v3.5", "Install", flag(1)},
        {kNdp + "v3.5", "SP", flag(1)}},
       6},
      {"3.5 SP1 with client profile",
       {{kNdp + "v2.0.50727", "Install", flag(1)},
        {kNdp + "v3.0", "Install", flag(1)},
        {kNdp + "v3.5", "Install", flag(1)},
        {kNdp + "v3.5", "SP", flag(1)},
        {"SOFTWARE\\Microsoft\\NET Framework Setup\\DotNetClient\\v3.5", "Install", flag(1)}},
       5},
      {"only 4.5", {{kNdp + "v4\\Full", "Install", flag(1)}, {kNdp + "v4\\Full", "Version", text("4.5.51209")}}, 9},
      {"4.0 client",
       {{kNdp + "v4\\Client", "Install", flag(1)}, {kNdp + "v4\\Client", "Version", text("4.0.30319")}},
       7},
      {"Install as text ends the walk",
       {{kNdp + "v2.0.50727", "Install", flag(1)},
        {kNdp + "v3.0", "Install", text("1")},
        {kNdp + "v4\\Full", "Install", flag(1)},
        {kNdp + "v4\\Full", "Version", text("4.5")}},
       2},
  };
  // Rows are checked in order and the walk stops at the first row that fails. So 3.0 without 2.0
  // gives -1, an "Install" written as text stops at 2 even with 4.5 present, and the 3.5 client
  // profile lowers 6 to 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRun run;
    for (const Entry& e : c.entries) {
      if (e.data) {
        run.registry.Put(kLM, e.key, e.value, *e.data);
      } else {
        run.registry.Create(kLM, e.key, false);
      }
    }
    EXPECT_EQ(GetDotNetLevel(run.form), c.expected);
  }
}

TEST(RuntimeDetectors, VersionsFromSubKeysAndValues) {
  EngineRun run;
  // On an empty registry, IE reports "" while the Acrobat Reader and Java detectors report "0.0".
  EXPECT_EQ(GetIEVersion(run.form), "");
  EXPECT_EQ(GetAcrobatReaderVersion(run.form), "0.0");
  EXPECT_EQ(GetJavaVersion(run.form), "0.0");
  run.registry.PutString(kLM, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "9.11.9600.16384");
  // Acrobat Reader is read in the 32-bit view even by a 64-bit setup.
  for (const char* name : {"9.30", "11.0", "10.0", "DC"}) {
    run.registry.Create(kLM, std::string("SOFTWARE\\Adobe\\Acrobat Reader\\") + name, false);
  }
  // Created with true, this key is never reported, in either setup mode.
  run.registry.Create(kLM, "SOFTWARE\\Adobe\\Acrobat Reader\\99.0", true);
  // Of these subkey names, the Java detector reports "1.8".
  for (const char* name : {"1.6", "1.8.0_45", "1.7.0_80", "17"}) {
    run.registry.Create(kLM, std::string("SOFTWARE\\JavaSoft\\Java Runtime Environment\\") + name, false);
  }
  run.form.state.x64 = false;
  EXPECT_EQ(GetIEVersion(run.form), "9.11.9600.16384");
  EXPECT_EQ(GetAcrobatReaderVersion(run.form), "11.0");
  EXPECT_EQ(GetJavaVersion(run.form), "1.8");
  // Switching x64 moves the Java lookup to the 64-bit view, which holds no keys here, while
  // Acrobat Reader still reports "11.0".
  run.form.state.x64 = true;
  EXPECT_EQ(GetAcrobatReaderVersion(run.form), "11.0");
  EXPECT_EQ(GetJavaVersion(run.form), "0.0");  // the 64-bit view holds no Java
}

// Compact levels come from the version and service-pack values. Express levels come from several
// keys, and the last one that matches wins: tools "9.0.5000" followed by express "9.00.2047" gives
// 1, not the higher level. Values are matched as exact text, so "10.00" gives -1 where "10.0"
// counts.
TEST(RuntimeDetectors, SqlLevels) {
  const std::string compact = "SOFTWARE\\Microsoft\\Microsoft SQL Server Compact Edition\\";
  const std::string server = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\";
  struct Value {
    std::string key, name, text;
  };
  struct Case {
    const char* what;
    std::vector<Value> values;
    int compactLevel, expressLevel;
  } cases[] = {
      {"nothing", {}, -1, -1},
      {"compact 3.5 SP2",
       {{compact + "v3.5\\ENU", "DesktopRuntimeVersion", "3.5.8080.0"},
        {compact + "v3.5\\ENU", "DesktopRuntimeServicePackLevel", "2"}},
       2,
       -1},
      {"compact 4.0", {{compact + "v4.0\\ENU", "DesktopRuntimeVersion", "4.0.8876.1"}}, 3, -1},
      {"2005 SP2 tools", {{server + "90\\Tools\\ClientSetup\\CurrentVersion", "CurrentVersion", "9.00.3042"}}, -1, 2},
      // The last match wins, not the highest.
      {"2008 instance then 2005 express",
       {{server + "SQLEXPRESS\\MSSQLServer\\CurrentVersion", "CurrentVersion", "10.0"},
        {server + "SQLSERVER2008\\MSSQLServer\\CurrentVersion", "CurrentVersion", "10.0"},
        {"SOFTWARE\\Microsoft\\Microsoft SQL Server 2008 "
         "Redist\\SQLNCLI10\\1033\\CurrentVersion",
         "Version", "10.50"}},
       -1,
       7},
      {"express 9.00.2047 after 2005 SP4 tools",
       {{server + "90\\Tools\\ClientSetup\\CurrentVersion", "CurrentVersion", "9.0.5000"},
        {server + "SQLEXPRESS\\MSSQLServer\\CurrentVersion", "CurrentVersion", "9.00.2047"}},
       -1,
       1},
      {"exact text only", {{server + "SQLEXPRESS\\MSSQLServer\\CurrentVersion", "CurrentVersion", "10.00"}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRun run;
    for (const Value& v : c.values) run.registry.PutString(kLM, v.key, v.name, v.text);
    EXPECT_EQ(GetSqlCompactLevel(run.form), c.compactLevel);
    EXPECT_EQ(GetSqlExpressLevel(run.form), c.expressLevel);
  }
  EngineRun run;
  // The mere existence of this key gives level 8, with no value written.
  run.registry.Create(kLM, server + "110\\11.0", false);
  EXPECT_EQ(GetSqlExpressLevel(run.form), 8);
}

}  // namespace
}  // namespace kw::test
