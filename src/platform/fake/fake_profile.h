// INI files for the native tests, read and written through the fake file
// system by the rules of the system's private-profile functions (held to
// the same case table as those, tests/native/ini_cases.txt):
// - CR LF, LF or a lone CR ends a line; blanks around lines, names and
//   values go;
// - a line "[name]" opens a section (the name runs to the last "]");
//   "name=value" holds a value; lines before the first section form a
//   section without a name;
// - section and key names compare ASCII letters without regard to case; the
//   first section and the first key of a name win;
// - one pair of enclosing quotes (single or double) is removed, and a value
//   is cut to 2047 characters (the engine reads into 2048-byte buffers);
// - a missing file, section or key yields the default, whose trailing
//   blanks are dropped;
// - the key listing leaves out comment (";") lines and lines without "=",
//   ends at a line "=value" (its empty name ends the list for the reader),
//   and holds the names that fit whole into 16384 bytes with a zero byte
//   after each and one after the last.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw::fake {

// Size of the engine's buffers for one value and for a key listing.
inline constexpr size_t kProfileValueBuffer = 2048;
inline constexpr size_t kProfileListBuffer = 16384;

class FakeProfile : public IProfile {
 public:
  explicit FakeProfile(IFileSystem& files) : files_(files) {}

  std::string ReadString(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& defaultValue) override;
  std::vector<std::string> ReadKeys(const std::string& file, const std::string& section) override;
  std::vector<std::string> ReadSections(const std::string& file) override;
  bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // Counts, so that tests can tell that the engine read rather than cached.
  int reads = 0;
  int writes = 0;

 private:
  // One line of the file as it was parsed; writes replace or insert lines
  // and keep every other line as it stands.
  struct Line {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string text;                  // without its line break
    std::string name;                  // section or key name
    std::optional<std::string> value;  // a key line without "=" has none
  };
  struct Document {
    std::vector<Line> lines;
  };

  std::optional<std::string> Load(const std::string& file);
  static Document Parse(const std::string& bytes);
  // Lines [first, end) of the first section of that name, first being the
  // header; nullopt when there is none.
  static std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc,
                                                              const std::string& name);

  IFileSystem& files_;
};

}  // namespace kw::fake
