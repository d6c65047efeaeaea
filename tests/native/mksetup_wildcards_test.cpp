// Wildcard [Files] records: what they expand to, the order and numbering of
// the packed records, the errors that name the script line, and a tree
// packed by one wildcard line installing exactly as the same tree listed
// line by line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fake_setup.h"
#include "mksetup/file_records.h"
#include "mksetup/product_folder.h"
#include "mksetup/script_text.h"
#include "temp_dir.h"
#include "wizard/exit.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

// files/ of a product: a tree with folders, a name that sorts before and
// after a folder, and the payload of another placeholder.
const std::map<std::string, std::string> kTree = {
    {"readme.txt", "read me\r\n"},
    {"app.exe", "MZ app"},
    {"docs/guide.txt", "guide"},
    {"docs/Notes.TXT", "notes"},
    {"docs/img/logo.bmp", "BM logo"},
    {"docs.txt", "beside the folder"},
    {"<SystemDir>/shared.dll", "MZ shared"},
};

// Writes every kTree entry under product/files, then gives every entry below product, folders
// included, one fixed access and modification time, so each run sees the same timestamps; a
// failing utimensat is ignored.
fs::path MakeTree(const fs::path& product) {
  for (const auto& [relative, text] : kTree) WriteText(product / "files" / relative, text);
  const std::time_t t = 1709634031;
  for (const auto& entry : fs::recursive_directory_iterator(product)) {
    // Both slots, access then modification, get the same whole second with zero nanoseconds; flag
    // 0 follows symlinks.
    timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
  }
  return product;
}

// The packed [Files] records in key order, as "key=record".
std::vector<std::string> PackedRecords(const std::string& script) {
  // Keys come back in key order; the dereference needs every listed key to have a value, and an
  // empty record such as "1=" yields "1=".
  const pack::ScriptText text(script);
  std::vector<std::string> records;
  for (const std::string& key : text.Keys("Files")) records.push_back(key + "=" + *text.Value("Files", key));
  return records;
}

// Each case packs one [Files] section and compares the records; in the first case "**" walks the
// files folder, and "docs\Notes.TXT" comes before "docs\guide.txt" because 'N' sorts below 'g' in
// bytes, while the <SystemDir> tree is left out.
TEST(WildcardRecords, ExpandInKeyOrderWithExplicitRecordsWinning) {
  struct Case {
    const char* what;
    std::string files;
    std::vector<std::string> packed;
  } cases[] = {
      {"whole tree: folder by folder, names in byte order, other placeholders left out",
       "0=<InstallDir>\\**?0?OVERWRITE?YES\n",
       {"0=<InstallDir>\\app.exe?0?OVERWRITE?YES", "1=<InstallDir>\\docs\\Notes.TXT?0?OVERWRITE?YES",
        "2=<InstallDir>\\docs\\guide.txt?0?OVERWRITE?YES", "3=<InstallDir>\\docs\\img\\logo.bmp?0?OVERWRITE?YES",
        "4=<InstallDir>\\docs.txt?0?OVERWRITE?YES", "5=<InstallDir>\\readme.txt?0?OVERWRITE?YES"}},
      {"one folder, letters in any case, no sub-folders; keys dense around an empty record",
       "0=<InstallDir>\\app.exe?0?SKIP?NO\n1=\n3=<InstallDir>\\docs\\*.txt?0?ASK?YES\n"
       "4=<SystemDir>\\*?0?OVERWRITE?NO\n",
       {"0=<InstallDir>\\app.exe?0?SKIP?NO", "1=<InstallDir>\\docs\\Notes.TXT?0?ASK?YES",
        "2=<InstallDir>\\docs\\guide.txt?0?ASK?YES", "3=<SystemDir>\\shared.dll?0?OVERWRITE?NO"}},
      {"an explicit record keeps its own fields and place, in any case of letters",
       "0=<InstallDir>\\*?0?OVERWRITE?YES\n1=<INSTALLDIR>\\readme.txt?0?SKIP?NO\n",
       {"0=<InstallDir>\\app.exe?0?OVERWRITE?YES", "1=<InstallDir>\\docs.txt?0?OVERWRITE?YES",
        "2=<INSTALLDIR>\\readme.txt?0?SKIP?NO"}},
      {"a later wildcard does not repeat what an earlier one took; keys in number order",
       "1=<InstallDir>\\docs\\**?0?SKIP?NO\n0=<InstallDir>\\docs\\g*?0?OVERWRITE?YES\n",
       {"0=<InstallDir>\\docs\\guide.txt?0?OVERWRITE?YES", "1=<InstallDir>\\docs\\Notes.TXT?0?SKIP?NO",
        "2=<InstallDir>\\docs\\img\\logo.bmp?0?SKIP?NO"}},
      {"no wildcard: keys and records as written",
       "0=<InstallDir>\\app.exe?0?SKIP?NO\n1=\n3=<InstallDir>\\readme.txt?0?ASK?YES\n",
       {"0=<InstallDir>\\app.exe?0?SKIP?NO", "1=", "3=<InstallDir>\\readme.txt?0?ASK?YES"}},
  };
  // A fresh TempDir per case keeps one case's product folder and script from reaching the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path product = MakeTree(tmp.path() / "product");
    // The case's records sit between a comment line and [Registry], so the checks below can see
    // that expansion keeps both in place.
    WriteText(product / "kwsetup.ini", "[Setup]\nAppName=P\n[Files]\n; the payload\n" + c.files + "[Registry]\n");
    WriteText(tmp.path() / "engine.exe", "MZ engine");
    std::string error;
    const std::optional<pack::PackageInput> input = pack::ReadProductFolder(product, tmp.path() / "engine.exe", &error);
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(PackedRecords(input->script), c.packed);
    EXPECT_NE(input->script.find("[Files]\n; the payload\n"), std::string::npos) << "comments stay";
    EXPECT_NE(input->script.find("\n[Registry]\n"), std::string::npos) << input->script;
    // Each payload file's filesKey must name a record whose target ends in "\" plus its storedName
    // and "?", tying the payload to the renumbered records.
    for (const pack::PayloadFile& file : input->payload) {
      const std::string record = *pack::ScriptText(input->script).Value("Files", std::to_string(file.filesKey));
      EXPECT_NE(record.find("\\" + file.entry.storedName + "?"), std::string::npos) << record;
    }
  }
}

// Matching covers the whole name and ignores letter case: "*.txt" fails "a.txt.bak", "*.*" needs a
// dot, and "**" matches a single name like "*".
TEST(WildcardRecords, PatternMatching) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "a.txt", true},       {"*.txt", "A.TXT", true},    {"*.txt", "a.txt.bak", false},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYc.d", false}, {"*.*", "noext", false},
      {"d*", "", false},          {"**", "x", true},           {"*x", "xxx", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pack::MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Every problem gets its own line, naming the script and the line.
TEST(WildcardRecords, ProblemsNameScriptAndLine) {
  TempDir tmp;
  const fs::path product = MakeTree(tmp.path() / "product");
  WriteText(product / "files/bad:name.txt", "x");
  WriteText(product / "kwsetup.ini",
            "[Setup]\n[Files]\n"
            "0=<InstallDir>\\*.none?0?OVERWRITE?YES\n"                           // line 3
            "1=<InstallDir>\\missing\\**?0?OVERWRITE?YES\n"                      // line 4
            "2=<InstallDir>\\*\\guide.txt?0?OVERWRITE?YES\n"                     // line 5
            "3=<InstallDir>\\a.txt?<InstallDir>\\Uninstall.exe?OVERWRITE?YES\n"  // line 6
            "04=<InstallDir>\\app.exe?0?OVERWRITE?YES\n"                         // line 7
            "5=<InstallDir>\\*.txt?0?OVERWRITE?YES\n"                            // line 8
            "6=<InstallDir>\\gone.txt?0?OVERWRITE?YES\n");                       // line 9
  WriteText(tmp.path() / "engine.exe", "MZ engine");
  std::string error;
  // Reading fails, and error gathers every problem at once, one per line, instead of stopping at
  // the first.
  EXPECT_FALSE(pack::ReadProductFolder(product, tmp.path() / "engine.exe", &error));
  const std::string script = (product / "kwsetup.ini").string();
  // Keys first, then the wildcards, then the records as packed.
  const std::vector<std::string> expected = {
      script + ":7: [Files] key \"04\" is not a number",
      script + ":3: \"<InstallDir>\\*.none\" matches no file",
      script + ":4: \"<InstallDir>\\missing\\**\" matches no file",
      script + ":5: only the last part of a target may hold \"*\"",
      script + ":8: \"" + (product / "files/bad:name.txt").string() + "\" has a name no installed file can have",
      script + ":6: [Files] 0: size field \"<InstallDir>\\Uninstall.exe\" is not a number",
      script + ":9: [Files] 3: payload file",
  };
  // Splits error on '\n'; because the loop runs while start <= size, a trailing newline or an
  // empty error still adds one empty line, which then fails the count check.
  std::vector<std::string> lines;
  for (size_t start = 0; start <= error.size();) {
    const size_t end = std::min(error.find('\n', start), error.size());
    lines.push_back(error.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), expected.size()) << error;
  // rfind(expected, 0) == 0 tests only the start of each line, so a line may carry more text after
  // the expected part, as the payload-file line does.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
}

// The installed files of a setup started silently: relative path -> bytes.
std::map<std::string, std::string> InstallTree(const std::string& productScript, const fs::path& product,
                                               const fs::path& engine, std::string* packedScript) {
  // The script is written into the shared product folder each time, so the second call replaces
  // the first one's script.
  WriteText(product / "kwsetup.ini", productScript);
  std::string error;
  const std::optional<pack::PackageInput> input = pack::ReadProductFolder(product, engine, &error);
  EXPECT_TRUE(input) << error;
  // On a read or build failure the tree comes back empty and packedScript is left untouched, so
  // the comparisons in the caller fail too.
  if (!input) return {};
  FakeSetup setup;
  setup.script = input->script;
  setup.payload = input->payload;
  // "/S" makes Start run without the wizard, so the test needs no answers to dialogs.
  setup.system.arguments = {"/S"};
  const std::optional<pack::BuiltPackage> built = setup.BuildSetupFile();
  if (!built) return {};
  *packedScript = built->script;
  EXPECT_EQ(setup.Start(), kExitSuccess) << setup.dialogs.Describe();
  std::map<std::string, std::string> tree;
  const fs::path root = setup.DiskPath("C:\\Program Files\\Test App");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The key uses the platform's separator, which is '/' here, so callers look up
    // "docs/img/logo.bmp" and not a backslash path.
    tree[entry.path().lexically_relative(root).string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return tree;
}

TEST(WildcardRecords, OneWildcardLineInstallsLikeTheListedTree) {
  TempDir tmp;
  const fs::path product = MakeTree(tmp.path() / "product");
  WriteText(tmp.path() / "engine.exe", "MZ engine");
  // Both scripts share this head, CRLF line ends included, so only the [Files] records differ.
  const std::string head = DefaultScript() + "Uninstall=1\r\n[Files]\r\n";
  std::string wildScript, listedScript;
  const auto wild = InstallTree(head +
                                    "0=<InstallDir>\\**?0?OVERWRITE?YES\r\n"
                                    "1=<InstallDir>\\Uninstall.exe?0?OVERWRITE?YES\r\n",
                                product, tmp.path() / "engine.exe", &wildScript);
  std::string listed = head;
  int key = 0;
  // The names follow the order "**" expands to, as in the first case of
  // ExpandInKeyOrderWithExplicitRecordsWinning, so the listed keys 0 to 5 match the numbers the
  // wildcard records receive.
  for (const char* relative :
       {"app.exe", "docs\\Notes.TXT", "docs\\guide.txt", "docs\\img\\logo.bmp", "docs.txt", "readme.txt"}) {
    listed += std::to_string(key++) + "=<InstallDir>\\" + relative + "?0?OVERWRITE?YES\r\n";
  }
  // key is 6 here, the same number the wildcard script's record 1 is moved to once "**" has taken
  // keys 0 to 5.
  listed += std::to_string(key) + "=<InstallDir>\\Uninstall.exe?0?OVERWRITE?YES\r\n";
  const auto byLine = InstallTree(listed, product, tmp.path() / "engine.exe", &listedScript);

  // Equal packed scripts show that expansion rewrote the wildcard line into exactly the listed
  // records, key by key.
  EXPECT_EQ(wildScript, listedScript) << "the same packed script";
  EXPECT_EQ(wild, byLine);
  EXPECT_EQ(wild.at("docs/img/logo.bmp"), "BM logo");
  // shared.dll lies under <SystemDir> in files/, so "<InstallDir>\**" must not put it into the
  // install folder.
  EXPECT_EQ(wild.count("shared.dll"), 0u);
  ASSERT_EQ(wild.count("Uninstall.ini"), 1u) << "uninstall data written";
  // Uninstall.ini records installed paths with backslashes, including files that came from the
  // nested folder.
  EXPECT_NE(wild.at("Uninstall.ini").find("docs\\img\\logo.bmp"), std::string::npos);
}

}  // namespace
}  // namespace kw::test
