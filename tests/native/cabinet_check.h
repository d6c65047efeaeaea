// Inputs for the packer's cabinet tests and the independent readers that
// check its cabinets: libmspack, which extracts them, and cabextract's test
// mode, which verifies every checksum too.
#pragma once

#include <gtest/gtest.h>
#include <mspack.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace kw::test {

inline std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// Words from a small vocabulary: what documentation compresses like.
inline std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* kWords[] = {"setup ",    "file ",     "the ",     "install ", "folder ", "window ",    "copy ",
                                 "registry ", "value\r\n", "program ", "of ",      "a ",      "uninstall ", "key "};
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    seed = seed * 1103515245 + 12345;
    const char* word = kWords[(seed >> 16) % std::size(kWords)];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The files of a cabinet as libmspack extracts them, in stored order, after
// checking the folder's compression type.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Extract(const std::vector<uint8_t>& cabinet,
                                                                         int compType) {
  TempDir dir;
  const std::filesystem::path cab = dir.path() / "t.cab", out = dir.path() / "out";
  WriteBytes(cab, cabinet);
  mscab_decompressor* cabd = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* opened = cabd->open(cabd, cab.c_str());
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  EXPECT_NE(opened, nullptr) << "libmspack cannot open the cabinet";
  if (opened) {
    EXPECT_EQ(opened->length, cabinet.size());
    EXPECT_EQ(opened->folders->comp_type, compType);
    for (mscabd_file* f = opened->files; f; f = f->next) {
      EXPECT_EQ(cabd->extract(cabd, f, out.c_str()), MSPACK_ERR_OK) << f->filename;
      std::ifstream in(out, std::ios::binary);
      files.emplace_back(f->filename,
                         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    cabd->close(cabd, opened);
  }
  mspack_destroy_cab_decompressor(cabd);
  return files;
}

// cabextract's test mode: every file decompressed and its checksums verified.
inline void ExpectCabextractPasses(const std::vector<uint8_t>& cabinet) {
  TempDir dir;
  const std::filesystem::path cab = dir.path() / "t.cab";
  WriteBytes(cab, cabinet);
  const std::string command = "cabextract -q -t '" + cab.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "cabextract -t fails";
}

struct DataBlock {
  size_t at = 0;  // where its compressed bytes start in the cabinet
  uint32_t packed = 0, unpacked = 0;
};

// The data blocks of a cabinet's one folder, as its header lists them;
// expects them to end where the cabinet does.
inline std::vector<DataBlock> DataBlocksOf(const std::vector<uint8_t>& cabinet) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(cabinet[at] | cabinet[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<DataBlock> blocks;
  size_t at = u32(36);
  const uint32_t count = u16(40);
  for (uint32_t i = 0; i < count && at + 8 <= cabinet.size(); ++i) {
    blocks.push_back({at + 8, u16(at + 4), u16(at + 6)});
    at += 8 + blocks.back().packed;
  }
  EXPECT_EQ(blocks.size(), count);
  EXPECT_EQ(at, cabinet.size());
  return blocks;
}

}  // namespace kw::test
