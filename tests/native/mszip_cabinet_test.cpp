// MSZIP cabinets from the packer (deflate, each block with the previous one
// as its history), read back by an independent decoder (libmspack) and by
// cabextract's test mode: awkward inputs, stored blocks, the history,
// cabinets made in pieces on several threads, folders that cannot be written.
#include <gtest/gtest.h>
#include <mspack.h>

#include <string>

#include "cabinet_check.h"
#include "mksetup/cabinet_format.h"
#include "mksetup/cabinet_writer.h"
#include "mksetup/mszip_cabinet.h"
#include "mksetup/package_writer.h"

namespace kw::pack {
namespace {

using test::Concat;
using test::DataBlocksOf;
using test::ExpectCabextractPasses;
using test::Extract;
using test::Random;
using test::Text;

const Compression kMszip{Compression::Method::kMszip};

// Every block but the last unpacks to 32 KB, none is larger than a stored
// block, each starts with the "CK" signature.
void ExpectMszipBlocks(const std::vector<uint8_t>& cabinet, size_t folderBytes) {
  const std::vector<test::DataBlock> blocks = DataBlocksOf(cabinet);
  EXPECT_EQ(blocks.size(), (folderBytes + cab::kBlockSize - 1) / cab::kBlockSize);
  size_t total = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_EQ(blocks[i].unpacked, i + 1 < blocks.size() ? cab::kBlockSize : folderBytes - total);
    EXPECT_LE(blocks[i].packed, kMszipMaxPacked);
    ASSERT_GE(blocks[i].packed, 3u);
    EXPECT_EQ(cabinet[blocks[i].at], 'C');
    EXPECT_EQ(cabinet[blocks[i].at + 1], 'K');
    total += blocks[i].unpacked;
  }
}

struct Case {
  const char* name;
  std::vector<CabEntry> entries;
};

TEST(MszipCabinet, AwkwardInputsExtractByteForByte) {
  const std::vector<Case> cases = {
      {"empty file", {{"f.bin", {}}}},
      {"one byte", {{"f.bin", {0x41}}}},
      {"exactly one block", {{"f.bin", Text(cab::kBlockSize, 1)}}},
      {"one block and a byte", {{"f.bin", Text(cab::kBlockSize + 1, 2)}}},
      {"incompressible", {{"f.bin", Random(200000, 3)}}},
      {"a run of zeros", {{"f.bin", std::vector<uint8_t>(1 << 20, 0)}}},
      // More blocks than one piece of a cabinet made on several threads.
      {"a file of many blocks", {{"f.bin", Concat(Concat(Text(1500000, 4), Random(600000, 5)), Text(900000, 4))}}},
      // Blocks and their history that span several files, empty ones too.
      {"several files",
       {{"a.txt", Text(20000, 6)},
        {"empty", {}},
        {"b.bin", Random(30000, 7)},
        {"c.txt", Text(50000, 6)},
        {"d", {0x42}},
        {"e.txt", Text(cab::kBlockSize, 8)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto cabinet = WriteCabinet(c.entries, kMszip, &error);
    ASSERT_TRUE(cabinet) << error;
    const auto files = Extract(*cabinet, MSCAB_COMP_MSZIP);
    ASSERT_EQ(files.size(), c.entries.size());
    size_t folderBytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].first, c.entries[i].storedName);
      EXPECT_TRUE(files[i].second == c.entries[i].data)
          << c.entries[i].storedName << ": extracted " << files[i].second.size() << " of " << c.entries[i].data.size();
      folderBytes += c.entries[i].data.size();
    }
    ExpectMszipBlocks(*cabinet, folderBytes);
    ExpectCabextractPasses(*cabinet);
  }
}

// A block that deflate would not shrink is one stored deflate block ("CK",
// final stored block header, length and its complement, the bytes).
TEST(MszipCabinet, BlocksThatDoNotShrinkAreStored) {
  const std::vector<uint8_t> noise = Random(100000, 9), text = Text(100000, 10);
  const auto noiseCabinet = WriteCabinet({CabEntry{"n.bin", noise}}, kMszip);
  const auto textCabinet = WriteCabinet({CabEntry{"t.txt", text}}, kMszip);
  ASSERT_TRUE(noiseCabinet && textCabinet);
  for (const test::DataBlock& block : DataBlocksOf(*noiseCabinet)) {
    EXPECT_EQ(block.packed, block.unpacked + 7);
    EXPECT_EQ((*noiseCabinet)[block.at + 2], 0x01);
  }
  for (const test::DataBlock& block : DataBlocksOf(*textCabinet)) EXPECT_LT(block.packed * 2, block.unpacked);
  EXPECT_TRUE(Extract(*noiseCabinet, MSCAB_COMP_MSZIP).at(0).second == noise);
}

// The decoder keeps the previous block as history: a block that repeats what
// came before it shrinks to a few bytes, although it holds no repeat of its own.
TEST(MszipCabinet, EachBlockReachesBackIntoThePreviousOne) {
  const std::vector<uint8_t> chunk = Random(20000, 11);
  std::vector<uint8_t> data;
  for (int i = 0; i < 5; ++i) data = Concat(data, chunk);
  const auto cabinet = WriteCabinet({CabEntry{"r.bin", data}}, kMszip);
  ASSERT_TRUE(cabinet);
  const std::vector<test::DataBlock> blocks = DataBlocksOf(*cabinet);
  ASSERT_EQ(blocks.size(), 4u);
  for (size_t i = 1; i < blocks.size(); ++i) EXPECT_LT(blocks[i].packed, 1000u) << "block " << i;
  EXPECT_TRUE(Extract(*cabinet, MSCAB_COMP_MSZIP).at(0).second == data);
  ExpectCabextractPasses(*cabinet);
}

// A package's payload cabinets are made in pieces on every core: each is the
// cabinet its file makes alone, byte for byte.
TEST(MszipCabinet, CabinetsMadeInPiecesEqualThoseMadeAlone) {
  PackageInput input;
  input.engine = Random(1000, 12);
  input.script =
      "[Setup]\r\nAppName=Sample\r\n[Files]\r\n0=<InstallDir>\\big.bin?0?OVERWRITE?YES\r\n"
      "1=<InstallDir>\\small.txt?0?OVERWRITE?YES\r\n2=<InstallDir>\\big2.bin?0?OVERWRITE?YES\r\n";
  input.payload = {{0, CabEntry{"big.bin", Concat(Random(3000000, 13), Text(2000000, 14))}},
                   {1, CabEntry{"small.txt", Text(100, 15)}},
                   {2, CabEntry{"big2.bin", Concat(Text(2500000, 16), Random(100001, 17))}}};
  input.configFiles = {CabEntry{"Englishkw.lng", Text(3000, 18)}};
  std::string error;
  const std::optional<BuiltPackage> built = BuildPackage(input, &error);
  ASSERT_TRUE(built) << error;
  size_t at = input.engine.size();
  for (const PayloadFile& file : input.payload) {
    SCOPED_TRACE(file.entry.storedName);
    const auto alone = WriteCabinet({file.entry}, kMszip);
    ASSERT_TRUE(alone);
    ASSERT_LE(at + alone->size(), built->bytes.size());
    EXPECT_TRUE(std::equal(alone->begin(), alone->end(), built->bytes.begin() + at));
    at += alone->size();
  }
}

TEST(MszipCabinet, FoldersThatCannotBeWrittenAreRefused) {
  struct Refused {
    const char* name;
    std::vector<CabEntry> entries;
  };
  const std::vector<Refused> cases = {
      {"no file", {}},
      {"a file without a name", {{"a.txt", {1}}, {"", {2}}}},
      // The file count is 16-bit.
      {"65536 files", std::vector<CabEntry>(65536, CabEntry{"f", {}})},
  };
  for (const Compression& compression :
       {kMszip, Compression{Compression::Method::kNone}, Compression{Compression::Method::kLzx, 15}}) {
    for (const Refused& c : cases) {
      SCOPED_TRACE(c.name);
      std::string error;
      EXPECT_FALSE(WriteCabinet(c.entries, compression, &error));
      EXPECT_FALSE(error.empty());
    }
  }
  const auto most = WriteCabinet(std::vector<CabEntry>(65535, CabEntry{"f", {}}), kMszip);
  ASSERT_TRUE(most);
  EXPECT_EQ((*most)[28] | (*most)[29] << 8, 65535);
}

}  // namespace
}  // namespace kw::pack
