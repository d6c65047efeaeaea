// The search without case against its definition: the place of the needle
// in upper-case copies of both texts.
#include <gtest/gtest.h>

#include <string>

#include "base/text_util.h"

namespace kw {
namespace {

struct SearchCase {
  std::string text, needle;
  size_t from;
};

TEST(TextSearchTest, FindsWhatTheUpperCaseCopiesFind) {
  const SearchCase cases[] = {
      {"C:\\Program Files\\<InstallDir>\\a", "<installdir>", 0},
      {"<InstallDir>\\<INSTALLDIR>", "<installDir>", 1},
      {"abcABC", "cab", 0},
      {"abc", "", 0},
      {"abc", "", 3},
      {"abc", "", 4},
      {"abc", "c", 3},
      {"abc", "abcd", 0},
      {"", "a", 0},
      {"", "", 0},
      {"aaab", "AAB", 0},
      {"x\xE9y\xC9z", "\xC9Z", 0},  // letters beyond ASCII keep their case
      {"x\xE9y\xC9z", "\xE9Y", 0},
      {"[{}]", "{}", 0},
      {"aXa", "xa", 2},
  };
  for (const SearchCase& c : cases) {
    const size_t expected = ToUpper(c.text).find(ToUpper(c.needle), c.from);
    EXPECT_EQ(FindNoCase(c.text, c.needle, c.from), expected) << c.text << " / " << c.needle << " from " << c.from;
    if (c.from == 0) EXPECT_EQ(ContainsNoCase(c.text, c.needle), expected != std::string::npos) << c.text;
  }
}

TEST(TextSearchTest, EqualsOnlyTextsOfOneLength) {
  EXPECT_TRUE(EqualsNoCase("Files", "FILES"));
  EXPECT_FALSE(EqualsNoCase("Files", "FILE"));
  EXPECT_FALSE(EqualsNoCase("\xE9", "\xC9"));
  EXPECT_TRUE(EqualsNoCase("", ""));
}

}  // namespace
}  // namespace kw
