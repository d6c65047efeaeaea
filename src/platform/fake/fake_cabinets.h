// Cabinet extraction for the tests, with libmspack, into the fake file
// system: names are checked before anything is written, and every file goes
// through FakeFileSystem, so its faults, attributes and times apply.
#pragma once

#include "platform/fake/fake_file_system.h"
#include "platform/platform.h"
#include "platform/stored_names.h"

namespace kw::fake {

class FakeCabinets : public ICabinets {
 public:
  explicit FakeCabinets(FakeFileSystem& files) : files_(files) {}
  CabResult Extract(const std::string& cabinetPath, const std::string& folder) override;
  CabResult ExtractFrom(IReadFile& source, int64_t offset, int64_t size, const std::string& folder) override;

  int extractions = 0;  // calls, successful or not

 private:
  // Extracts the cabinet at `cabinetDisk` (a host file) into `folder`;
  // `cabinetPath`, its fake path, finds continuations (none when empty).
  CabResult ExtractDiskCabinet(const std::filesystem::path& cabinetDisk, const std::string& cabinetPath,
                               const std::string& folder);

  FakeFileSystem& files_;
};

}  // namespace kw::fake
