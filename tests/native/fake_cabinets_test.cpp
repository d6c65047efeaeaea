// The cabinet contract the engine relies on, checked on the fake's libmspack
// extraction with cabinets from the packer's writer.
#include "platform/fake/fake_cabinets.h"

#include <gtest/gtest.h>

#include "mksetup/cabinet_writer.h"

namespace kw::fake {
namespace {

namespace fs = std::filesystem;

pack::CabEntry Entry(const std::string& name, const std::string& text, uint16_t attributes = 0x20) {
  pack::CabEntry entry;
  entry.storedName = name;
  entry.data.assign(text.begin(), text.end());
  entry.attributes = attributes;
  return entry;
}

struct CabinetFixture : ::testing::Test {
  FakeFileSystem files;
  FakeCabinets cabinets{files};

  void SetUp() override { ASSERT_TRUE(files.MakeFolders("C:\\Work\\out")); }

  void PutCabinet(const std::string& path, const std::vector<pack::CabEntry>& entries) {
    std::string error;
    const auto bytes = pack::WriteCabinet(entries, &error);
    ASSERT_TRUE(bytes) << error;
    ASSERT_TRUE(files.PutFile(path, *bytes));
  }

  size_t FilesUnder(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(*files.DiskPath(folder))) {
      count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
  }
};

// A stored name that would leave the target folder fails the whole
// cabinet before anything is written, even when a harmless file precedes it.
TEST_F(CabinetFixture, NamesLeavingTheFolderFailBeforeAnythingIsWritten) {
  const char* unsafe[] = {
      "..\\evil.txt", "sub\\..\\..\\evil.txt", "\\evil.txt",      "/evil.txt",    "C:\\evil.txt", "C:evil.txt",
      "..",           "sub\\...\\evil.txt",    "sub\\.. \\x.txt", "sub\\\\x.txt", "sub\\",        "CON",
      "aux.txt",      "sub\\Com3.log",         "LPT1\\x.txt",     "nul .txt"};
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    PutCabinet("C:\\Work\\bad.cab", {Entry("good.txt", "fine"), Entry(name, "escaped")});
    const CabResult result = cabinets.Extract("C:\\Work\\bad.cab", "C:\\Work\\out");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(FilesUnder("C:\\Work\\out"), 0u);
    EXPECT_EQ(FilesUnder("C:\\"), 1u);  // the cabinet itself
  }
  for (const char* name : {"a..b.txt", "sub\\x.txt", ".hidden", "console.txt", "com10", "lpt0.txt"}) {
    EXPECT_TRUE(IsSafeStoredName(name)) << name;
  }
}

// An existing read-only file is replaced; the stored attributes and local
// date and time end up on the file.
TEST_F(CabinetFixture, ReplacesReadOnlyAndAppliesStoredTimeAndAttributes) {
  ASSERT_TRUE(files.PutFile("C:\\Work\\out\\APP.EXE", std::string("old")));
  ASSERT_TRUE(files.SetAttributes("C:\\Work\\out\\APP.EXE", kAttrReadOnly));
  pack::CabEntry app = Entry("app.exe", "new contents", kAttrHidden | kAttrArchive | kAttrReadOnly);
  app.dosDate = static_cast<uint16_t>((2019 - 1980) << 9 | 7 << 5 | 4);
  app.dosTime = static_cast<uint16_t>(13 << 11 | 45 << 5 | 30 / 2);
  PutCabinet("C:\\Work\\app.cab", {app, Entry("plain.txt", "p", 0)});

  const CabResult result = cabinets.Extract("C:\\Work\\app.cab", "C:\\Work\\out\\");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\app.exe"), "new contents");
  EXPECT_EQ(files.Names("C:\\Work\\out"), (std::vector<std::string>{"APP.EXE", "plain.txt"}));
  EXPECT_EQ(files.Attributes("C:\\Work\\out\\app.exe"), uint32_t{kAttrReadOnly | kAttrHidden | kAttrArchive});
  EXPECT_EQ(files.LastWriteTime("C:\\Work\\out\\app.exe"), (LocalDateTime{2019, 7, 4, 13, 45, 30, 0}));
  EXPECT_EQ(files.Attributes("C:\\Work\\out\\plain.txt"), kAttrNormal);
  // Extracting again works over the now read-only and hidden file.
  ASSERT_TRUE(files.SetAttributes("C:\\Work\\out\\plain.txt", kAttrSystem));
  EXPECT_TRUE(cabinets.Extract("C:\\Work\\app.cab", "C:\\Work\\out").ok);
  EXPECT_EQ(files.Attributes("C:\\Work\\out\\plain.txt"), kAttrNormal);
}

TEST_F(CabinetFixture, StoredFoldersAreCreatedAndRelativeCabinetPathsWork) {
  files.currentFolder = "C:\\Work";
  PutCabinet("C:\\Work\\tree.cab", {Entry("sub\\deeper\\f.txt", "f"), Entry("top.txt", "t")});
  const CabResult result = cabinets.Extract("tree.cab", "c:\\work\\OUT");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\sub\\deeper\\f.txt"), "f");
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\top.txt"), "t");
}

// A file that cannot be written, a cabinet that cannot be read or is no
// cabinet, and a missing target folder each fail the extraction.
TEST_F(CabinetFixture, FailuresAreReported) {
  PutCabinet("C:\\Work\\two.cab", {Entry("a.txt", "aaaa"), Entry("b.txt", "bbbb")});

  files.FailCreate("C:\\Work\\out\\b.txt");
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\out").ok);
  files.ClearFaults();
  files.FailWriteAfter("C:\\Work\\out\\a.txt", 2);
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\out").ok);
  files.ClearFaults();
  files.MarkInUse("C:\\Work\\out\\a.txt");
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\out").ok);
  files.ClearFaults();
  files.FailOpenRead("C:\\Work\\two.cab");
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\out").ok);
  files.ClearFaults();
  EXPECT_EQ(files.faultsHit, 4);

  EXPECT_FALSE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\missing").ok);
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\none.cab", "C:\\Work\\out").ok);
  ASSERT_TRUE(files.PutFile("C:\\Work\\empty.cab", std::string()));
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\empty.cab", "C:\\Work\\out").ok);
  ASSERT_TRUE(files.PutFile("C:\\Work\\text.cab", std::string("MSCF but nothing else of a cabinet")));
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\text.cab", "C:\\Work\\out").ok);

  // Damaged compressed data is an error, not a short file.
  auto bytes = pack::WriteCabinet({Entry("z.txt", std::string(5000, 'z'))});
  ASSERT_TRUE(bytes);
  for (size_t i = bytes->size() - 40; i < bytes->size(); ++i) (*bytes)[i] ^= 0x5A;
  ASSERT_TRUE(files.PutFile("C:\\Work\\broken.cab", *bytes));
  EXPECT_FALSE(cabinets.Extract("C:\\Work\\broken.cab", "C:\\Work\\out").ok);

  EXPECT_TRUE(cabinets.Extract("C:\\Work\\two.cab", "C:\\Work\\out").ok);
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\b.txt"), "bbbb");
}

// A cabinet read in place from a stretch of a larger file, as a payload
// cabinet in the setup file: only that stretch counts.
TEST_F(CabinetFixture, CabinetInsideAFileIsReadInPlace) {
  std::string error;
  const auto cabinet = pack::WriteCabinet({Entry("in.txt", std::string(3000, 'i'))}, &error);
  ASSERT_TRUE(cabinet) << error;
  const std::string before(777, 'x');
  ASSERT_TRUE(files.PutFile("C:\\Work\\setup.exe", before + std::string(cabinet->begin(), cabinet->end()) + "trailer"));
  const auto size = static_cast<int64_t>(cabinet->size());
  struct Case {
    const char* what;
    int64_t offset, size;
    bool ok;
  };
  const Case cases[] = {
      {"cut short", 777, size - 10, false},
      {"a byte too early", 776, size, false},
      {"empty", 777, 0, false},
      {"past the end of the file", 1 << 20, size, false},
      {"the cabinet's stretch", 777, size, true},
  };
  for (const Case& c : cases) {
    files.RemoveFile("C:\\Work\\out\\in.txt");
    auto source = files.OpenRead("C:\\Work\\setup.exe");
    ASSERT_TRUE(source);
    EXPECT_EQ(cabinets.ExtractFrom(*source, c.offset, c.size, "C:\\Work\\out").ok, c.ok) << c.what;
    EXPECT_EQ(files.ReadText("C:\\Work\\out\\in.txt"), c.ok ? std::optional(std::string(3000, 'i')) : std::nullopt)
        << c.what;
  }
  EXPECT_EQ(FilesUnder("C:\\Work"), 2u);  // the setup file and the one extracted file: no copy
}

// An uncompressed cabinet of one folder; `next` and `previous` name the
// neighbours of a cabinet set (empty: none).
std::string SetCabinet(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& next,
                       const std::string& previous) {
  auto le16 = [](std::string& b, uint16_t v) { b += static_cast<char>(v), b += static_cast<char>(v >> 8); };
  auto le32 = [&](std::string& b, uint32_t v) {
    le16(b, static_cast<uint16_t>(v)), le16(b, static_cast<uint16_t>(v >> 16));
  };
  std::string links;
  if (!previous.empty()) links += previous + '\0' + "disk" + '\0';
  if (!next.empty()) links += next + '\0' + "disk" + '\0';
  std::string filesPart, data;
  for (const auto& [name, bytes] : entries) {
    le32(filesPart, static_cast<uint32_t>(bytes.size()));
    le32(filesPart, static_cast<uint32_t>(data.size()));
    le16(filesPart, 0), le16(filesPart, 0x5A21), le16(filesPart, 0), le16(filesPart, 0x20);
    filesPart += name + '\0';
    data += bytes;
  }
  const uint32_t folderAt = 36 + static_cast<uint32_t>(links.size());
  const uint32_t filesAt = folderAt + 8;
  const uint32_t dataAt = filesAt + static_cast<uint32_t>(filesPart.size());
  std::string cab = "MSCF";
  le32(cab, 0), le32(cab, dataAt + 8 + static_cast<uint32_t>(data.size())), le32(cab, 0), le32(cab, filesAt);
  le32(cab, 0), cab += '\3', cab += '\1';
  le16(cab, 1), le16(cab, static_cast<uint16_t>(entries.size()));
  le16(cab, static_cast<uint16_t>((previous.empty() ? 0 : 1) | (next.empty() ? 0 : 2)));
  le16(cab, 7), le16(cab, previous.empty() ? 0 : 1);
  cab += links;
  le32(cab, dataAt), le16(cab, 1), le16(cab, 0);  // one data block, stored
  cab += filesPart;
  le32(cab, 0), le16(cab, static_cast<uint16_t>(data.size())), le16(cab, static_cast<uint16_t>(data.size()));
  return cab + data;
}

// A cabinet set is followed through its next-cabinet names, its files all
// extracted (the set's file names stay valid while they are read, the set
// is freed once), and a set that loops back on itself ends.
TEST_F(CabinetFixture, CabinetSetsAreFollowedOnceAndFreedOnce) {
  ASSERT_TRUE(files.PutFile("C:\\Work\\set-part-one.cab", SetCabinet({{"one.txt", "first"}}, "set-part-two.cab", "")));
  ASSERT_TRUE(files.PutFile("C:\\Work\\set-part-two.cab", SetCabinet({{"two.txt", "second"}}, "", "set-part-one.cab")));
  ASSERT_TRUE(cabinets.Extract("C:\\Work\\set-part-one.cab", "C:\\Work\\out").ok);
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\one.txt"), "first");
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\two.txt"), "second");

  ASSERT_TRUE(files.PutFile("C:\\Work\\self.cab", SetCabinet({{"self.txt", "me"}}, "SELF.CAB", "")));
  ASSERT_TRUE(files.PutFile("C:\\Work\\ping.cab", SetCabinet({{"ping.txt", "1"}}, "pong.cab", "")));
  ASSERT_TRUE(files.PutFile("C:\\Work\\pong.cab", SetCabinet({{"pong.txt", "2"}}, "ping.cab", "ping.cab")));
  for (const char* looped : {"C:\\Work\\self.cab", "C:\\Work\\ping.cab"}) {
    SCOPED_TRACE(looped);
    cabinets.Extract(looped, "C:\\Work\\out");  // whatever it reports, it returns
  }
  EXPECT_EQ(files.ReadText("C:\\Work\\out\\self.txt"), "me");
}

}  // namespace
}  // namespace kw::fake
