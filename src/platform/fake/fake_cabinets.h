// Cabinet extraction for the tests, with libmspack, into the fake file
// system: names are checked before anything is written, and every file goes
// through FakeFileSystem, so its faults, attributes and times apply.
#pragma once

#include "platform/fake/fake_file_system.h"
#include "platform/platform.h"

namespace kw::fake {

class FakeCabinets : public ICabinets {
 public:
  explicit FakeCabinets(FakeFileSystem& files) : files_(files) {}
  CabResult Extract(const std::string& cabinetPath, const std::string& folder) override;

  int extractions = 0;  // calls, successful or not

 private:
  FakeFileSystem& files_;
};

// A stored name that keeps the file inside the target folder: relative, no
// drive, no component of dots only ("..", and "..." which Windows reads as
// ".." after dropping trailing dots), no empty name.
bool IsSafeStoredName(const std::string& name);

}  // namespace kw::fake
