// The fake file system must behave like Windows where the engine relies on
// it, or engine tests pass against a system that does not exist.
#include "platform/fake/fake_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "fake_setup.h"
#include "platform/fake/pe_version.h"

namespace kw::fake {
namespace {

namespace fs = std::filesystem;

bool Write(FakeFileSystem& files, const std::string& path, const std::string& text) {
  auto file = files.CreateForWrite(path);
  return file && file->Write(text.data(), text.size()) && file->Close();
}

size_t DiskEntries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Names match without regard to letter case; the name first written is the
// one that stays, and "." / ".." / "/" resolve as Windows resolves them.
TEST(FakeFileSystem, PathsAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  FakeFileSystem files;
  ASSERT_TRUE(files.MakeFolders("C:\\Program Files\\App"));
  ASSERT_TRUE(Write(files, "C:\\Program Files\\App\\Tool.EXE", "one"));
  EXPECT_TRUE(files.FileExists("c:\\PROGRAM FILES\\app\\tool.exe"));
  EXPECT_TRUE(files.FileExists("C:/program files/APP/./x/../Tool.exe"));
  EXPECT_TRUE(files.FolderExists("c:\\program files\\app\\"));
  EXPECT_FALSE(files.FolderExists("C:\\Program Files\\App\\Tool.exe"));
  EXPECT_FALSE(files.FileExists("C:\\Program Files\\App"));

  ASSERT_TRUE(Write(files, "C:\\PROGRAM FILES\\APP\\TOOL.EXE", "two"));
  EXPECT_EQ(files.ReadText("c:\\program files\\app\\tool.exe"), "two");
  const fs::path app = *files.DiskPath("C:\\Program Files\\App");
  EXPECT_EQ(DiskEntries(app), 1u);
  EXPECT_EQ(files.Names("C:\\program files\\app"), std::vector<std::string>{"Tool.EXE"});
  EXPECT_EQ(files.Normalise("c:\\a\\.\\b\\..\\C.txt"), "C:\\A\\C.TXT");
  // Windows drops trailing dots and blanks of a name.
  EXPECT_TRUE(files.FileExists("C:\\Program Files\\App\\Tool.exe. "));
}

TEST(FakeFileSystem, RelativeUncAndInvalidPaths) {
  FakeFileSystem files;
  files.currentFolder = "C:\\Work";
  ASSERT_TRUE(files.MakeFolder("C:\\Work"));
  ASSERT_TRUE(Write(files, "note.txt", "x"));
  EXPECT_TRUE(files.FileExists("C:\\Work\\note.txt"));
  EXPECT_TRUE(files.FolderExists("\\Work"));

  EXPECT_FALSE(files.MakeFolder("\\\\server\\share\\dir"));  // no such share
  files.AddShare("Server", "Share");
  EXPECT_TRUE(files.MakeFolder("\\\\SERVER\\share\\dir"));
  EXPECT_TRUE(files.FolderExists("\\\\server\\SHARE\\Dir"));
  EXPECT_FALSE(files.FolderExists("D:\\"));  // drives exist only when added
  files.AddDrive('d');
  EXPECT_TRUE(files.FolderExists("D:\\"));

  for (const char* bad : {"C:\\a?b.txt", "C:\\a*b", "C:\\a<b", "C:\\a|b", "C:\\a\"b", "C:\\a:b"}) {
    EXPECT_EQ(files.CreateForWrite(bad), nullptr) << bad;
  }
}

// What Windows refuses, the fake refuses: each row names the set-up and the
// operation that must fail, and the state that must be left untouched.
TEST(FakeFileSystem, RefusesWhatWindowsRefuses) {
  FakeFileSystem files;
  ASSERT_TRUE(files.MakeFolders("C:\\d\\full"));
  ASSERT_TRUE(Write(files, "C:\\d\\full\\f.txt", "kept"));
  ASSERT_TRUE(Write(files, "C:\\d\\ro.txt", "read-only"));
  ASSERT_TRUE(files.SetAttributes("C:\\d\\ro.txt", kAttrReadOnly | kAttrArchive));
  ASSERT_TRUE(Write(files, "C:\\d\\src.txt", "source"));

  EXPECT_FALSE(files.RemoveFile("C:\\d\\RO.TXT"));
  EXPECT_EQ(files.CreateForWrite("C:\\d\\ro.txt"), nullptr);
  EXPECT_FALSE(files.CopyFileTo("C:\\d\\src.txt", "C:\\d\\ro.txt", true));
  EXPECT_EQ(files.ReadText("C:\\d\\ro.txt"), "read-only");

  EXPECT_FALSE(files.MakeFolder("C:\\d\\full"));       // exists
  EXPECT_FALSE(files.MakeFolder("C:\\d\\ro.txt"));     // a file has the name
  EXPECT_FALSE(files.MakeFolder("C:\\d\\no\\deeper"));  // parent missing
  EXPECT_FALSE(files.RemoveFolder("C:\\d\\full"));     // not empty
  EXPECT_FALSE(files.RemoveFolder("C:\\"));
  EXPECT_FALSE(files.RemoveFile("C:\\d\\full"));       // a folder
  EXPECT_FALSE(files.CopyFileTo("C:\\d\\src.txt", "C:\\d\\full\\f.txt", false));
  EXPECT_EQ(files.ReadText("C:\\d\\full\\f.txt"), "kept");
  EXPECT_EQ(files.CreateForWrite("C:\\d\\missing\\x.txt"), nullptr);
  // Creating over a hidden or system file with normal attributes is refused.
  for (const uint32_t bit : {uint32_t{kAttrHidden}, uint32_t{kAttrSystem}}) {
    ASSERT_TRUE(files.SetAttributes("C:\\d\\src.txt", bit));
    EXPECT_EQ(files.CreateForWrite("C:\\d\\src.txt"), nullptr) << bit;
    EXPECT_EQ(files.ReadText("C:\\d\\src.txt"), "source");
  }
  ASSERT_TRUE(files.SetAttributes("C:\\d\\src.txt", kAttrArchive));

  // Once the read-only bit is gone the same operations work.
  ASSERT_TRUE(files.SetAttributes("C:\\d\\ro.txt", kAttrArchive));
  EXPECT_TRUE(files.CopyFileTo("C:\\d\\src.txt", "C:\\d\\ro.txt", true));
  EXPECT_EQ(files.ReadText("C:\\d\\ro.txt"), "source");
  EXPECT_TRUE(files.RemoveFile("C:\\d\\ro.txt"));
  EXPECT_TRUE(files.RemoveFile("C:\\d\\full\\f.txt"));
  EXPECT_TRUE(files.RemoveFolder("C:\\d\\full"));
}

TEST(FakeFileSystem, AttributesAndTimes) {
  FakeFileSystem files;
  const LocalDateTime stamp{2024, 2, 29, 23, 59, 58, 0};
  files.clock = [&] { return stamp; };
  ASSERT_TRUE(Write(files, "C:\\a.txt", "a"));
  EXPECT_EQ(files.Attributes("C:\\a.txt"), uint32_t{kAttrArchive});
  EXPECT_EQ(files.LastWriteTime("C:\\A.TXT"), stamp);
  EXPECT_EQ(files.Attributes("C:\\"), uint32_t{kAttrDirectory});
  EXPECT_EQ(files.Attributes("C:\\none"), std::nullopt);
  EXPECT_EQ(files.LastWriteTime("C:\\none"), std::nullopt);
  ASSERT_TRUE(files.SetAttributes("C:\\a.txt", 0));
  EXPECT_EQ(files.Attributes("C:\\a.txt"), kAttrNormal);

  // A copy carries attributes and time; rewriting sets the archive bit and
  // takes the clock's time (a hidden or system file cannot be rewritten).
  ASSERT_TRUE(files.SetAttributes("C:\\a.txt", kAttrHidden | kAttrSystem));
  const LocalDateTime old{2001, 1, 2, 3, 4, 6, 0};
  ASSERT_TRUE(files.SetLastWriteTime("C:\\a.txt", old));
  ASSERT_TRUE(files.CopyFileTo("C:\\a.txt", "C:\\b.txt", false));
  EXPECT_EQ(files.Attributes("C:\\b.txt"), uint32_t{kAttrHidden | kAttrSystem});
  EXPECT_EQ(files.LastWriteTime("C:\\b.txt"), old);
  ASSERT_TRUE(files.SetAttributes("C:\\b.txt", 0));
  ASSERT_TRUE(Write(files, "C:\\b.txt", "b"));
  EXPECT_EQ(files.Attributes("C:\\b.txt"), uint32_t{kAttrArchive});
  EXPECT_EQ(files.LastWriteTime("C:\\b.txt"), stamp);

  // Removing and re-creating a file forgets what the side table knew.
  ASSERT_TRUE(files.RemoveFile("C:\\a.txt"));
  ASSERT_TRUE(files.PutFile("C:\\a.txt", std::string("new")));
  EXPECT_EQ(files.Attributes("C:\\a.txt"), uint32_t{kAttrArchive});
  EXPECT_EQ(files.LastWriteTime("C:\\a.txt"), stamp);
  // Without a clock the disk's time is read.
  files.clock = nullptr;
  ASSERT_TRUE(files.PutFile("C:\\disk.txt", std::string("d")));
  EXPECT_GE(files.LastWriteTime("C:\\disk.txt")->year, 2024);
}

TEST(FakeFileSystem, ListMatchesWildcardsIgnoringCase) {
  FakeFileSystem files;
  ASSERT_TRUE(files.MakeFolders("C:\\w\\Sub.dir"));
  for (const char* name : {"Englishkw.lng", "GERMANKW.LNG", "x.lngx", "README", "a.b.lng"}) {
    ASSERT_TRUE(files.PutFile(std::string("C:\\w\\") + name, std::string("x")));
  }
  auto names = [&](const std::string& pattern) {
    std::vector<std::string> result;
    for (const DirEntry& entry : files.List(pattern)) result.push_back(entry.name + (entry.isFolder ? "/" : ""));
    return result;
  };
  EXPECT_EQ(names("C:\\W\\*KW.lng"), (std::vector<std::string>{"Englishkw.lng", "GERMANKW.LNG"}));
  EXPECT_EQ(names("C:\\w\\*.lng"), (std::vector<std::string>{"a.b.lng", "Englishkw.lng", "GERMANKW.LNG"}));
  EXPECT_EQ(names("C:\\w\\*.*"),
            (std::vector<std::string>{"a.b.lng", "Englishkw.lng", "GERMANKW.LNG", "README", "Sub.dir/", "x.lngx"}));
  EXPECT_EQ(names("C:\\w\\?EADME"), std::vector<std::string>{"README"});
  EXPECT_TRUE(names("C:\\nowhere\\*.*").empty());
}

// Each fault hits the named path only, whatever its spelling, and counts.
TEST(FakeFileSystem, InjectedFaults) {
  FakeFileSystem files;
  ASSERT_TRUE(files.MakeFolder("C:\\d"));
  ASSERT_TRUE(Write(files, "C:\\d\\busy.dll", "old"));

  files.FailMakeFolder("c:\\D\\NEW");
  EXPECT_FALSE(files.MakeFolder("C:\\d\\new"));
  EXPECT_TRUE(files.MakeFolder("C:\\d\\other"));

  files.FailCreate("C:\\d\\locked.txt");
  EXPECT_EQ(files.CreateForWrite("C:\\D\\Locked.txt"), nullptr);
  EXPECT_FALSE(files.CopyFileTo("C:\\d\\busy.dll", "C:\\d\\locked.txt", true));

  files.FailWriteAfter("C:\\d\\short.bin", 5);
  auto file = files.CreateForWrite("C:\\d\\short.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Write("abc", 3));
  EXPECT_FALSE(file->Write("defg", 4));
  file->Close();
  EXPECT_EQ(files.ReadText("C:\\d\\short.bin"), "abcde");

  files.MarkInUse("C:\\d\\busy.dll");
  EXPECT_FALSE(files.RemoveFile("C:\\d\\busy.dll"));
  EXPECT_EQ(files.CreateForWrite("C:\\d\\busy.dll"), nullptr);
  EXPECT_EQ(files.ReadText("C:\\d\\busy.dll"), "old");

  files.FailOpenRead("C:\\d\\busy.dll");
  EXPECT_EQ(files.OpenRead("C:\\d\\busy.dll"), nullptr);
  EXPECT_TRUE(files.FileExists("C:\\d\\busy.dll"));
  EXPECT_EQ(files.faultsHit, 7);

  files.ClearFaults();
  EXPECT_TRUE(files.MakeFolder("C:\\d\\new"));
  EXPECT_NE(files.OpenRead("C:\\d\\busy.dll"), nullptr);
  EXPECT_TRUE(files.RemoveFile("C:\\d\\busy.dll"));
}

TEST(FakeFileSystem, ReadWriteSeekAndTruncate) {
  FakeFileSystem files;
  auto out = files.CreateForWrite("C:\\data.bin");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Write("0123456789", 10));
  ASSERT_TRUE(out->Truncate(4));
  ASSERT_TRUE(out->Write("xy", 2));
  ASSERT_TRUE(out->Close());
  auto in = files.OpenRead("c:\\DATA.BIN");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Size(), 6);
  ASSERT_TRUE(in->Seek(2));
  char buffer[16] = {};
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "23xy");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
}

// The temporary root goes away with the fake, read-only files included.
TEST(FakeFileSystem, RootIsRemovedOnDestruction) {
  fs::path root;
  {
    FakeFileSystem files;
    root = files.Root();
    ASSERT_TRUE(files.PutFile("C:\\x\\y.txt", std::string("y")));
    ASSERT_TRUE(files.SetAttributes("C:\\x\\y.txt", kAttrReadOnly));
    EXPECT_TRUE(fs::exists(root));
  }
  EXPECT_FALSE(fs::exists(root));
}

// The version parser reads what a real linker and resource compiler made
// (tests/native/data, built from versioned.rc), and the fixture's PE images.
TEST(FakeFileSystem, FileVersionOfPeImages) {
  FakeFileSystem files;
  std::ifstream real(KW_SOURCE_DIR "/tests/native/data/versioned_3_14_159_2653.dll", std::ios::binary);
  ASSERT_TRUE(real);
  const std::vector<uint8_t> realBytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(files.PutFile("C:\\real.dll", realBytes));
  EXPECT_EQ(files.FileVersion("C:\\REAL.dll"), (std::array<uint16_t, 4>{3, 14, 159, 2653}));

  ASSERT_TRUE(files.PutFile("C:\\made.exe", test::MakeVersionedPe({2, 0, 65535, 7})));
  EXPECT_EQ(files.FileVersion("C:\\made.exe"), (std::array<uint16_t, 4>{2, 0, 65535, 7}));
  ASSERT_TRUE(files.PutFile("C:\\plain.exe", test::MakeVersionedPe({1, 2, 3, 4}, false)));
  EXPECT_EQ(files.FileVersion("C:\\plain.exe"), std::nullopt);
  ASSERT_TRUE(files.PutFile("C:\\text.txt", std::string("MZ but not a PE file at all")));
  EXPECT_EQ(files.FileVersion("C:\\text.txt"), std::nullopt);
  EXPECT_EQ(files.FileVersion("C:\\missing.dll"), std::nullopt);

  // Cut anywhere before the end of the fixed version, the image is refused
  // without a read past its end.
  const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
  const size_t fixedAt = static_cast<size_t>(
      std::search(realBytes.begin(), realBytes.end(), std::begin(signature), std::end(signature)) - realBytes.begin());
  ASSERT_LT(fixedAt, realBytes.size());
  for (size_t size = 0; size < fixedAt + 52; size += 7) {
    EXPECT_EQ(ReadPeFileVersion({realBytes.begin(), realBytes.begin() + static_cast<long>(size)}), std::nullopt)
        << size;
  }
}

}  // namespace
}  // namespace kw::fake
