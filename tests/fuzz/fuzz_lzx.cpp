// Random data through the packer's LZX cabinets and the fake's extraction
// (libmspack): what comes out is what went in. The first byte picks the
// window (2^15 .. 2^21) and whether the data is stretched: repeated with
// small changes, so that matches, long runs and frames beyond the first 32 KB
// occur although inputs are short; a leading "MZ" turns the call translation on.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mksetup/cabinet_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  using namespace kw::fuzz;
  if (size == 0) return 0;
  const int windowBits = 15 + data[0] % 7;
  const size_t copies = 1 + (data[0] >> 3) * 3;  // 1 .. 94
  std::vector<uint8_t> content;
  for (size_t copy = 0; copy < copies; ++copy) {
    const size_t start = content.size();
    content.insert(content.end(), data + 1, data + size);
    if (copy != 0 && size > 1) content[start + (copy * 131) % (size - 1)] ^= static_cast<uint8_t>(copy);
  }

  const std::vector<pack::CabEntry> entries = {{"a.bin", content},
                                               {"b.bin", std::vector<uint8_t>(data, data + size)}};
  std::string error;
  const auto cabinet =
      pack::WriteCabinet(entries, pack::Compression{pack::Compression::Method::kLzx, windowBits}, &error);
  Check(cabinet.has_value(), "no cabinet: " + error);

  constexpr const char* kCabinet = "C:\\Work\\in.cab";
  constexpr const char* kTarget = "C:\\Work\\out";
  fake::FakeFileSystem files;
  fake::FakeCabinets cabinets{files};
  files.MakeFolders(kTarget);
  files.PutFile(kCabinet, *cabinet);
  const CabResult result = cabinets.Extract(kCabinet, kTarget);
  Check(result.ok, "extraction failed: " + result.error);
  for (const pack::CabEntry& entry : entries) {
    const std::optional<std::string> out = files.ReadText(std::string(kTarget) + "\\" + entry.storedName);
    Check(out && *out == std::string(entry.data.begin(), entry.data.end()),
          entry.storedName + " differs after extraction (window 2^" + std::to_string(windowBits) + ", " +
              std::to_string(entry.data.size()) + " bytes)");
  }
  return 0;
}
