// Whether the user may change the machine: a member of Administrators or
// Power Users, asked of the system where it can answer and read from the
// token's groups where it cannot.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kw {

inline constexpr uint32_t kAdministratorsRid = 544;  // S-1-5-32-544
inline constexpr uint32_t kPowerUsersRid = 547;      // S-1-5-32-547

// Whether a token's groups hold S-1-5-32-<groupRid> enabled, and not only
// usable to deny access.
bool GroupsHoldBuiltinMember(const std::vector<TokenGroup>& groups, uint32_t groupRid);

// Membership of the built-in group S-1-5-32-<groupRid>. Without a system
// check the token's groups decide (GroupsHoldBuiltinMember).
bool IsBuiltinGroupMember(ISystem& system, uint32_t groupRid);

// Administrators, else Power Users (who count as administrators). Windows
// 9x, which has no groups, is the caller's to decide.
bool IsAdministrator(ISystem& system);

}  // namespace kw
