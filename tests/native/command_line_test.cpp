#include <gtest/gtest.h>

#include "base/command_line.h"

namespace kw {
namespace {

// Switches match whole arguments, ignoring letter case.
TEST(FindSwitch, MatchesWholeArgumentsIgnoringCase) {
  const std::vector<std::string> args = {"/silent", "-S", "/l", "/s", "/S"};
  EXPECT_EQ(FindSwitch(args, "/S"), 4);
  EXPECT_EQ(FindSwitch(args, "/L"), 3);
  EXPECT_EQ(FindSwitch(args, "/N"), 0);
  EXPECT_EQ(FindSwitch({}, "/P"), 0);
}

}  // namespace
}  // namespace kw
