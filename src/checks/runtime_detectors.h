// Which versions of six runtimes the machine has, read from the public
// registry locations the runtimes' own installers write (HKEY_LOCAL_MACHINE).
// A detector that cannot read answers as for a runtime that is not installed.
#pragma once

#include <array>
#include <string>

#include "form/form.h"

namespace kw {

// The levels of the three level-based runtimes, by index; detectors answer on
// the same scale, -1 for none.
inline constexpr std::array<const char*, 10> DotNetVersionNames = {
    "1.0", "1.1", "2.0", "3.0", "3.5", "3.5 SP1 Client", "3.5 SP1", "4.0 Client", "4.0 Full", "4.5"};
inline constexpr std::array<const char*, 4> SqlCompactVersionNames = {"3.5", "3.5 SP1", "3.5 SP2", "4.0"};
inline constexpr std::array<const char*, 9> SqlExpressVersionNames = {
    "2005", "2005 SP1", "2005 SP2", "2005 SP3", "2005 SP4", "2008", "2008 SP1", "2008 R2", "2012"};

int GetDotNetLevel(TForm1& form);
int GetSqlCompactLevel(TForm1& form);
int GetSqlExpressLevel(TForm1& form);
// Version texts; empty (Internet Explorer) or "0.0" when not installed.
std::string GetIEVersion(TForm1& form);
std::string GetAcrobatReaderVersion(TForm1& form);
std::string GetJavaVersion(TForm1& form);

// Whether `installed` reaches `required`, comparing the major number and the
// first digit of the minor number only (1.10 reads as 1.1). A text that is
// not a version number never reaches anything, nor is reached.
bool VersionAtLeast(const std::string& installed, const std::string& required);

}  // namespace kw
