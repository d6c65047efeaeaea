// The packer reads and edits the setup script by the engine's own profile
// rules: whatever it packs, the engine finds EngineSize and every [Files]
// size where the packer wrote them; a script whose layout the two could
// read differently is refused.
#include <gtest/gtest.h>

#include "fake_setup.h"
#include "mksetup/script_text.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

constexpr const char* kTarget = "C:\\Program Files\\Test App\\a.txt";
constexpr const char* kPayload = "payload bytes";

std::string SetupKeys(const std::string& nl) {
  return "UpgradeMode=1" + nl + "AppName=Test App" + nl + "AppVersion=1.0" + nl +
         "InstallationPath=C:\\Program Files\\Test App" + nl + "DefaultLanguage=English" + nl;
}
std::string Record(const std::string& nl) { return "0=<InstallDir>\\a.txt?0?OVERWRITE?YES" + nl; }

// Each script is packed with one payload file and started silently; a
// script the engine would read differently from its author is refused.
TEST(PackerScriptRules, PackedScriptsInstallTheirPayloadOrAreRefused) {
  struct Case {
    const char* what;
    std::string script;
    const char* refusal;  // nullptr: packs and installs
  } cases[] = {
      {"lone CR ends every line", "[Setup]\r" + SetupKeys("\r") + "[Files]\r" + Record("\r"), nullptr},
      {"byte-order mark before [Setup]", "\xEF\xBB\xBF[Setup]\r\n" + SetupKeys("\r\n") + "[Files]\r\n" + Record("\r\n"),
       nullptr},
      {"blanks around header and name", "  [ Setup ]  \n" + SetupKeys("\n") + "[Files]\t\n" + Record("\n"), nullptr},
      {"[Setup] twice", "[Setup]\n" + SetupKeys("\n") + "[Files]\n" + Record("\n") + "[Setup]\nEngineSize=1\n",
       "[Setup] appears 2"},
      {"[Files] split in two",
       "[Setup]\n" + SetupKeys("\n") + "[Files]\n" + Record("\n") +
           "[Registry]\n[files]\n1=<InstallDir>\\b.txt?0?OVERWRITE?YES\n",
       "[Files] appears 2"},
      {"header without its ]", "[Setup]\n" + SetupKeys("\n") + "[Files\n" + Record("\n"), "\"[Files\" has no \"]\""},
      {"header with text after its ]", "[Setup]\n" + SetupKeys("\n") + "[Files] ; see [notes]\n" + Record("\n"),
       "text after its \"]\""},
      {"[Files] line without a key name before the record",
       "[Setup]\n" + SetupKeys("\n") + "[Files]\n=stray\n" + Record("\n"), "without a key name"},
      {"[Files] line without a key name after the record",
       "[Setup]\n" + SetupKeys("\n") + "[Files]\n" + Record("\n") + "=stray\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSetup setup;
    setup.script = c.script;
    setup.engine.assign(3000,
                        'E');  // read as offset 0, the payload slice would be the engine's bytes
    setup.AddPayload(0, "a.txt", kPayload);
    setup.system.arguments = {"/S"};
    if (c.refusal) {
      pack::PackageInput input;
      input.engine = setup.engine;
      input.script = setup.script;
      input.payload = setup.payload;
      input.configFiles = setup.configFiles;
      std::string error;
      EXPECT_FALSE(pack::BuildPackage(input, &error));
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(setup.Start(), kExitSuccess) << setup.dialogs.Describe();
    EXPECT_EQ(setup.FileText(kTarget), kPayload);
  }
}

// More [Files] keys than a key listing holds: the engine then reads the
// records by name up to FilesCount, and the packer packs every one of them.
TEST(PackerScriptRules, RecordsPastAFullKeyListingArePacked) {
  constexpr int kLastKey = 3500;  // keys 0..3499 fill more than 16384 bytes
  std::string files = "[Files]\n";
  for (int i = 0; i < kLastKey; ++i) files += std::to_string(i) + "=\n";
  files += std::to_string(kLastKey) + "=<InstallDir>\\a.txt?0?OVERWRITE?YES\n";
  FakeSetup setup;
  setup.script = "[Setup]\n" + SetupKeys("\n") + files;
  setup.engine.assign(3000, 'E');
  setup.AddPayload(kLastKey, "a.txt", kPayload);
  setup.system.arguments = {"/S"};
  EXPECT_EQ(setup.Start(), kExitSuccess) << setup.dialogs.Describe();
  EXPECT_EQ(setup.FileText(kTarget), kPayload);
}

// The packer's reads are the engine's reads, case table rules included.
TEST(PackerScriptRules, ReadsFollowTheProfileRules) {
  const pack::ScriptText script(
      "\xEF\xBB\xBF[Setup]\rA=1\r[Files]\r\n0="
      "\"quoted\"\n[setup]\nA=2\nB=3\n[Files\n1=x\n");
  EXPECT_EQ(script.Value("Setup", "A"), "1");
  EXPECT_EQ(script.Value("Setup", "B"), std::nullopt) << "only the first [Setup] counts";
  EXPECT_EQ(script.Value("Files", "0"), "quoted");
  EXPECT_EQ(script.Keys("Files"), (std::vector<std::string>{"0"})) << "\"[Files\" without its ] opens nothing";
}

}  // namespace
}  // namespace kw::test
