// INI files for the native tests, read and written through the fake file
// system by the rules of the system's private-profile functions, which
// ProfileText implements (held to the case table tests/native/ini_cases.txt
// that the system's functions also pass under Wine). A missing file reads
// like an empty one; a write saves every line with CR LF.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/change_journal.h"
#include "platform/platform.h"
#include "base/profile_text.h"

namespace kw::fake {

struct ProfileReadLimit {};

class FakeProfile : public IProfile {
 public:
  explicit FakeProfile(IFileSystem& files) : files_(files) {}

  std::string ReadString(const std::string &file, const std::string &section, const std::string &key,
                         const std::string &defaultValue) override;
  std::vector<std::string> ReadKeys(const std::string &file, const std::string &section) override;
  std::vector<std::string> ReadSections(const std::string &file) override;
  bool WriteString(const std::string &file, const std::string &section, const std::string &key,
                   const std::string &value) override;
  bool RemoveKey(const std::string &file, const std::string &section, const std::string &key) override;
  bool RemoveSection(const std::string &file, const std::string &section) override;
  void NoteReadInMemory() override { CountRead(); }

  // Counts, so that tests can tell that the engine read rather than cached.
  int reads = 0;
  // When set, the read after that many throws ProfileReadLimit: a test of
  // bounded work fails instead of running for hours.
  int readLimit = 0;
  int writes = 0;
  // Where written values are noted; none when null.
  ChangeJournal *journal = nullptr;

 private:
  std::optional<std::string> Load(const std::string &file);
  bool Save(const std::string &file, const ProfileText &text);
  void CountRead();

  IFileSystem& files_;
};

}  // namespace kw::fake
