#pragma once

#include <string>
#include <vector>

namespace kw {

inline constexpr const char* kSwitchSilent = "/S";
inline constexpr const char* kSwitchLog = "/L";
inline constexpr const char* kSwitchNoChecks = "/N";
inline constexpr const char* kSwitchPath = "/P";
inline constexpr const char* kSwitchUnattended = "/Q";

// 1-based position of the first argument equal to `name` ignoring letter
// case (whole arguments only), or 0.
int FindSwitch(const std::vector<std::string>& arguments, const std::string& name);

}  // namespace kw
