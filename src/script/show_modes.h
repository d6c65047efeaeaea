// How a started program's window first shows, by the names that [Commands]
// records and the uninstaller's recorded commands give it.
#pragma once

#include <string>

#include "base/text_util.h"
#include "platform/platform.h"

namespace kw {

// "MAXIMIZE", "MINIMIZE" and "HIDE" in any letter case; anything else shows
// the window normally.
inline ShowMode ShowModeOf(const std::string& name) {
  const std::string upper = ToUpper(name);
  if (upper == "MAXIMIZE") return kShowWindowMaximized;
  if (upper == "MINIMIZE") return kShowWindowMinimized;
  if (upper == "HIDE") return kShowWindowHide;
  return kShowWindowNormal;
}

}  // namespace kw
