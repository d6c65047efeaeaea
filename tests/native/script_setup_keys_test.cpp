// [Setup] keys are read only through the table of setup_keys.h, so that each
// key has one name and one default everywhere in the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kw {
namespace {

// Scans the engine's sources for a [Setup] read that bypasses the table: a
// typed read naming the section directly.
TEST(SetupKeys, EveryReadGoesThroughTheTable) {
  const std::filesystem::path src = std::filesystem::path(KW_SOURCE_DIR) / "src";
  const std::regex direct(R"re((ReadString|ReadInteger|ReadBool|KeyExists)\s*\(\s*(kSetupSection|"Setup"\s*,))re",
                          std::regex::icase);
  int scanned = 0;
  std::vector<std::string> offenders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    if (entry.path().filename() == "setup_keys.h") continue;
    ++scanned;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (std::regex_search(line, direct)) offenders.push_back(entry.path().string() + ":" + std::to_string(n));
    }
  }
  EXPECT_GT(scanned, 20);
  EXPECT_TRUE(offenders.empty()) << "direct [Setup] reads:\n" << ::testing::PrintToString(offenders);
}

}  // namespace
}  // namespace kw
