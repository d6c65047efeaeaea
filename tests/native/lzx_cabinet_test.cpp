// LZX cabinets from the packer, read back by an independent decoder
// (libmspack) and by cabextract's test mode: awkward inputs, every window
// size, the call translation, the data block limits, determinism.
#include <gtest/gtest.h>
#include <mspack.h>

#include <string>

#include "cabinet_check.h"
#include "mksetup/cabinet_writer.h"
#include "mksetup/lzx_encoder.h"
#include "mksetup/package_writer.h"

namespace kw::pack {
namespace {

using test::Concat;
using test::ExpectCabextractPasses;
using test::Extract;
using test::Random;
using test::Text;

// A program's shape: "MZ", then code with a call (E8 and a relative 32-bit
// operand) every few bytes to one of a few hundred functions, some of the
// calls just before a frame's end, where the translation stops.
std::vector<uint8_t> Program(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes = Random(size, seed);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  std::vector<uint32_t> functions;
  for (int i = 0; i < 300; ++i) functions.push_back(static_cast<uint32_t>((i * 7919u) % size));
  for (size_t at = 16; at + 5 <= size;) {
    seed = seed * 1103515245 + 12345;
    const int32_t relative = static_cast<int32_t>(functions[(seed >> 16) % functions.size()] - (at + 5));
    bytes[at] = 0xE8;
    for (int b = 0; b < 4; ++b) bytes[at + 1 + b] = static_cast<uint8_t>(static_cast<uint32_t>(relative) >> (8 * b));
    bytes[at + 5 < size ? at + 5 : at] = 0x90;
    const size_t inFrame = (at + 8) % lzx::kFrameSize;
    at += inFrame < 16 ? 3 : 8 + (seed >> 20) % 8;
  }
  return bytes;
}

// `copies` copies of a random block of `size` bytes, one byte of each copy
// changed: many candidates equal for longer than the longest match, each
// differing from the others somewhere.
std::vector<uint8_t> AlteredCopies(size_t size, size_t copies, uint32_t seed) {
  const std::vector<uint8_t> block = Random(size, seed);
  std::vector<uint8_t> out;
  for (size_t copy = 0; copy < copies; ++copy) {
    out.insert(out.end(), block.begin(), block.end());
    out[out.size() - size + (copy * 7919) % size] ^= static_cast<uint8_t>(1 + copy % 255);
  }
  return out;
}

// Each data block's sizes: one frame of 32 KB uncompressed (less for the
// last), no more compressed bytes than cabinet readers take.
void ExpectDataBlocksFit(const std::vector<uint8_t>& cabinet, size_t folderBytes) {
  const std::vector<test::DataBlock> blocks = test::DataBlocksOf(cabinet);
  EXPECT_EQ(blocks.size(), (folderBytes + lzx::kFrameSize - 1) / lzx::kFrameSize);
  size_t total = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_LE(blocks[i].packed, lzx::kMaxCompressedFrame) << "block " << i;
    EXPECT_EQ(blocks[i].unpacked, i + 1 < blocks.size() ? lzx::kFrameSize : folderBytes - total) << "block " << i;
    EXPECT_EQ(blocks[i].packed % 2, 0u) << "block " << i << " does not end on a 16-bit word";
    total += blocks[i].unpacked;
  }
}

Compression Lzx(int windowBits) { return Compression{Compression::Method::kLzx, windowBits}; }

struct Case {
  const char* name;
  std::vector<uint8_t> data;
  int windowBits;
};

TEST(LzxCabinet, AwkwardInputsExtractByteForByte) {
  const std::vector<uint8_t> block = Random(40000, 5);
  const std::vector<Case> cases = {
      {"empty file", {}, 21},
      {"one byte", {0x41}, 21},
      {"two bytes", {0xE8, 0xE8}, 21},
      {"exactly one frame", Text(lzx::kFrameSize, 1), 21},
      {"one frame and a byte", Text(lzx::kFrameSize + 1, 2), 21},
      {"incompressible", Random(200000, 3), 21},
      {"incompressible, odd length", Random(70001, 4), 16},
      {"a run of zeros", std::vector<uint8_t>(1 << 20, 0), 21},
      {"runs of two bytes", Concat(std::vector<uint8_t>(100000, 'a'), std::vector<uint8_t>(100001, 'b')), 17},
      // Repeats farther back than the window: a match there would reach
      // before the window.
      {"larger than the window", Concat(Concat(block, block), Concat(block, Text(50000, 6))), 15},
      {"text then noise then text", Concat(Concat(Text(300000, 7), Random(100000, 8)), Text(300000, 7)), 21},
      {"copies of a block longer than a match, each altered", AlteredCopies(1000, 300, 16), 21},
      {"altered copies beyond a small window", AlteredCopies(20000, 8, 17), 15},
      {"program with many calls", Program(400000, 9), 21},
      {"program, small window", Program(150000, 10), 15},
      {"program of eleven bytes", Program(11, 11), 21},
      // The encoder parses 4 MB at a time: matches and repeated offsets
      // reach across that boundary.
      {"text across the encoder's 4 MB pieces",
       Concat(Concat(Random(3500000, 18), Text(1000000, 19)), Concat(Text(1000000, 19), Program(300000, 20))), 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto cabinet = WriteCabinet({CabEntry{"f.bin", c.data}}, Lzx(c.windowBits), &error);
    ASSERT_TRUE(cabinet) << error;
    const auto files = Extract(*cabinet, MSCAB_COMP_LZX | c.windowBits << 8);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "f.bin");
    EXPECT_TRUE(files[0].second == c.data) << "extracted " << files[0].second.size() << " of " << c.data.size();
    ExpectDataBlocksFit(*cabinet, c.data.size());
    ExpectCabextractPasses(*cabinet);
  }
}

TEST(LzxCabinet, EveryWindowSizeAndSeveralFilesInOneFolder) {
  const std::vector<CabEntry> entries = {
      {"kwsetup.ini", Text(5000, 1)},
      {"KWUninstall.exe", Program(90000, 2)},
      {"empty.txt", {}},
      {"pictures.bmp", Concat(std::vector<uint8_t>(30000, 0xFF), Random(20000, 3))},
  };
  for (int windowBits = lzx::kMinWindowBits; windowBits <= lzx::kMaxWindowBits; ++windowBits) {
    SCOPED_TRACE(windowBits);
    const auto cabinet = WriteCabinet(entries, Lzx(windowBits));
    ASSERT_TRUE(cabinet);
    const auto files = Extract(*cabinet, MSCAB_COMP_LZX | windowBits << 8);
    ASSERT_EQ(files.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(files[i].first, entries[i].storedName);
      EXPECT_TRUE(files[i].second == entries[i].data) << entries[i].storedName;
    }
    ExpectCabextractPasses(*cabinet);
  }
}

TEST(LzxCabinet, SmallerThanMszipAndTranslatingCallsPays) {
  // MSZIP keeps 32 KB of history: on text it comes close, but LZX stays
  // smaller; a repeat from farther back only LZX's window reaches.
  const std::vector<uint8_t> text = Text(400000, 12);
  const std::vector<uint8_t> repeated = Concat(Random(100000, 19), Random(100000, 19));
  for (const auto& [data, percent] : {std::pair{&text, 100}, std::pair{&repeated, 90}}) {
    const auto lzxText = WriteCabinet({CabEntry{"t.txt", *data}}, Lzx(21));
    const auto mszipText = WriteCabinet({CabEntry{"t.txt", *data}});
    ASSERT_TRUE(lzxText && mszipText);
    EXPECT_LT(lzxText->size() * 100, mszipText->size() * percent)
        << "LZX " << lzxText->size() << ", MSZIP " << mszipText->size();
  }

  // The same code once as a program ("MZ") and once not: only the program's
  // calls are translated, which makes the calls to one function alike.
  std::vector<uint8_t> program = Program(300000, 13);
  std::vector<uint8_t> data = program;
  data[0] = 'X';
  const auto translated = WriteCabinet({CabEntry{"p.exe", program}}, Lzx(21));
  const auto plain = WriteCabinet({CabEntry{"p.dat", data}}, Lzx(21));
  ASSERT_TRUE(translated && plain);
  EXPECT_LT(translated->size() * 20, plain->size() * 19) << translated->size() << " against " << plain->size();
}

// A whole package packed with LZX: every payload cabinet (back to back after
// the engine) and the configuration cabinet hold their files byte for byte.
TEST(LzxCabinet, EveryCabinetOfAPackage) {
  PackageInput input;
  input.engine = Random(1000, 1);
  input.script =
      "[Setup]\r\nAppName=Sample\r\nUninstall=1\r\n[Files]\r\n0=<InstallDir>\\tool.exe?0?OVERWRITE?YES\r\n"
      "1=<InstallDir>\\read me.txt?0?SKIP?NO\r\n2=<InstallDir>\\empty.dat?0?SKIP?NO\r\n";
  input.payload = {{0, CabEntry{"tool.exe", Program(120000, 2)}},
                   {1, CabEntry{"read me.txt", Text(40000, 3)}},
                   {2, CabEntry{"empty.dat", {}}}};
  input.configFiles = {CabEntry{"KWUninstall.exe", Program(50000, 4)}, CabEntry{"Englishkw.lng", Text(3000, 5)}};
  input.compression = Lzx(17);
  std::string error;
  const std::optional<BuiltPackage> built = BuildPackage(input, &error);
  ASSERT_TRUE(built) << error;
  const std::vector<uint8_t>& bytes = built->bytes;
  size_t at = input.engine.size();
  for (const PayloadFile& file : input.payload) {
    SCOPED_TRACE(file.entry.storedName);
    const size_t size = bytes[at + 8] | bytes[at + 9] << 8 | bytes[at + 10] << 16 | size_t{bytes[at + 11]} << 24;
    const auto files = Extract({bytes.begin() + at, bytes.begin() + at + size}, MSCAB_COMP_LZX | 17 << 8);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, file.entry.storedName);
    EXPECT_TRUE(files[0].second == file.entry.data);
    at += size;
  }
  const auto config =
      Extract({bytes.begin() + built->configOffset, bytes.begin() + built->configOffset + built->configSize},
              MSCAB_COMP_LZX | 17 << 8);
  ASSERT_EQ(config.size(), 3u);
  EXPECT_EQ(config[0].first, "kwsetup.ini");
  EXPECT_EQ(std::string(config[0].second.begin(), config[0].second.end()), built->script);
  for (size_t i = 0; i < input.configFiles.size(); ++i) {
    EXPECT_EQ(config[i + 1].first, input.configFiles[i].storedName);
    EXPECT_TRUE(config[i + 1].second == input.configFiles[i].data);
  }
}

TEST(LzxCabinet, SameInputSameBytes) {
  const std::vector<CabEntry> entries = {{"a.exe", Program(100000, 14)}, {"b.txt", Text(70000, 15)}};
  EXPECT_EQ(WriteCabinet(entries, Lzx(18)), WriteCabinet(entries, Lzx(18)));
}

TEST(LzxCabinet, CompressionOptionText) {
  struct Parse {
    const char* text;
    bool valid;
    Compression::Method method;
    int windowBits;
  };
  const Parse cases[] = {
      {"mszip", true, Compression::Method::kMszip, 21},
      {"none", true, Compression::Method::kNone, 21},
      {"lzx", true, Compression::Method::kLzx, 21},
      {"lzx:15", true, Compression::Method::kLzx, 15},
      {"lzx:21", true, Compression::Method::kLzx, 21},
      {"lzx:14", false, {}, 0},
      {"lzx:22", false, {}, 0},
      {"lzx:", false, {}, 0},
      {"lzx:2x", false, {}, 0},
      {"LZX", false, {}, 0},
      {"", false, {}, 0},
      {"zip", false, {}, 0},
  };
  for (const Parse& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Compression> parsed = ParseCompression(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!parsed) continue;
    EXPECT_EQ(parsed->method, c.method);
    if (c.method == Compression::Method::kLzx) {
      EXPECT_EQ(parsed->windowBits, c.windowBits);
    }
  }
}

TEST(LzxCabinet, StoredCabinetsExtractToo) {
  const std::vector<uint8_t> data = Text(50000, 16);
  const auto cabinet = WriteCabinet({CabEntry{"s.txt", data}}, Compression{Compression::Method::kNone, 21});
  ASSERT_TRUE(cabinet);
  const auto files = Extract(*cabinet, MSCAB_COMP_NONE);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].second == data);
}

}  // namespace
}  // namespace kw::pack
