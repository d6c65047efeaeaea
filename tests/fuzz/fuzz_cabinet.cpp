// Cabinet bytes through the fake's extraction (libmspack): whatever the
// cabinet holds, nothing is written outside the target folder.
#include <string>

#include "fuzz_support.h"
#include "platform/stored_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  using namespace kw::fuzz;
  constexpr const char* kCabinet = "C:\\Work\\in.cab";
  constexpr const char* kTarget = "C:\\Work\\out";
  fake::FakeFileSystem files;
  fake::FakeCabinets cabinets{files};
  files.MakeFolders(kTarget);
  files.PutFile(kCabinet, std::string(reinterpret_cast<const char*>(data), size));
  const auto root = files.Root();
  std::error_code ec;
  // Relative to the fake's root, the same form in which FilesUnder lists paths, so the prefix test
  // below compares like with like; the error_code overload does not throw.
  const std::string target = std::filesystem::relative(*files.DiskPath(kTarget), root, ec).string();
  // Taken after the cabinet and the target folder exist, so only files made by the extraction
  // count.
  const std::set<std::string> before = FilesUnder(root);

  const CabResult result = cabinets.Extract(kCabinet, kTarget);
  for (const std::string& file : FilesUnder(root)) {
    // StartsWith needs the prefix to end at a '/' or at the path's end, so a sibling folder such
    // as out2 does not pass as inside out.
    if (before.count(file) == 0 && !StartsWith(file, target)) Fail("written outside the target folder: " + file);
  }
  if (!result.ok) return 0;
  for (const DirEntry& entry : files.List(std::string(kTarget) + "\\*.*")) {
    Check(IsSafeStoredName(entry.name), "extracted under an unsafe name: " + entry.name);
  }
  return 0;
}
