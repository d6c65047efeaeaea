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

  int extractions = 0;  // calls, successful or not

 private:
  FakeFileSystem& files_;
};

}  // namespace kw::fake
