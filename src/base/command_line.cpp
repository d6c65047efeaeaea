/*
 * Finds a switch among a program's arguments by comparing whole arguments without regard to letter
 * case.
 */
#include "base/command_line.h"

#include "base/text_util.h"

namespace kw {

int FindSwitch(const std::vector<std::string>& arguments, const std::string& name) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (EqualsNoCase(arguments[i], name)) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace kw
