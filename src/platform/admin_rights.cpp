/*
 * Decides administrator rights: the system's own membership check answers first, and only when it
 * gives none are the token's groups searched for the group's SID string.
 */
#include "platform/admin_rights.h"

#include <string>

namespace kw {

namespace {
constexpr uint32_t kGroupEnabled = 0x4;    // SE_GROUP_ENABLED
constexpr uint32_t kGroupDenyOnly = 0x10;  // SE_GROUP_USE_FOR_DENY_ONLY
constexpr const char* kBuiltinDomain = "S-1-5-32-";
}  // namespace

bool GroupsHoldBuiltinMember(const std::vector<TokenGroup>& groups, uint32_t groupRid) {
  const std::string sid = kBuiltinDomain + std::to_string(groupRid);
  for (const TokenGroup& group : groups) {
    // Masking both bits and requiring exactly the enabled one rejects a deny-only entry even when
    // it is also marked enabled.
    if (group.sid == sid && (group.attributes & (kGroupEnabled | kGroupDenyOnly)) == kGroupEnabled) return true;
  }
  return false;
}

bool IsBuiltinGroupMember(ISystem& system, uint32_t groupRid) {
  if (const std::optional<bool> member = system.TokenMembership(groupRid)) return *member;
  const std::optional<std::vector<TokenGroup>> groups = system.TokenGroups();
  return groups && GroupsHoldBuiltinMember(*groups, groupRid);
}

bool IsAdministrator(ISystem& system) {
  return IsBuiltinGroupMember(system, kAdministratorsRid) || IsBuiltinGroupMember(system, kPowerUsersRid);
}

}  // namespace kw
