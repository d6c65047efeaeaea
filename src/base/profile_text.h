// The text of an INI file read and edited by the rules of the system's
// private-profile functions, which every reader of our INI files follows
// (the fake profile of the native tests, the packer that fills in the
// setup script). Held to the case table tests/native/ini_cases.txt:
// - CR LF, LF or a lone CR ends a line; a UTF-8 byte-order mark is not part
//   of the first line; blanks around lines, names and values go;
// - a line "[name]" opens a section (the name runs to the last "]"); a line
//   that starts with "[" but has no "]" is a key line; "name=value" holds a
//   value; lines before the first section form a section without a name;
// - section and key names compare ASCII letters without regard to case; the
//   first section and the first key of a name win;
// - one pair of enclosing quotes (single or double) is removed, and a value
//   is cut to 2047 characters (the engine reads into 2048-byte buffers);
// - a missing section or key yields the default, whose trailing blanks are
//   dropped;
// - the key listing leaves out comment (";") lines and lines without "=",
//   ends at a line "=value" (its empty name ends the list for the reader),
//   and holds the names that fit whole into 16384 bytes with a zero byte
//   after each and one after the last.
// Edits replace or insert single lines; every other line keeps its text and
// its line break.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw {

// Size of the engine's buffers for one value and for a key listing.
inline constexpr size_t kProfileValueBuffer = 2048;
inline constexpr size_t kProfileListBuffer = 16384;
// A listing without a buffer limit, for readers that know every name.
inline constexpr size_t kUnlimitedList = static_cast<size_t>(-1);

class ProfileText {
 public:
  ProfileText() = default;
  explicit ProfileText(const std::string& bytes);

  // The value of the first key of that name in the first section of that
  // name, as a read receives it; nullopt when there is none (also when the
  // first line of that name has no "=").
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  // What a profile read with this default returns.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  // The number (1 for the first) of the line that holds the first key of
  // that name in the first section of that name; 0 when there is none.
  size_t LineNumber(const std::string& section, const std::string& key) const;
  std::vector<std::string> Keys(const std::string& section, size_t listBuffer = kProfileListBuffer) const;
  std::vector<std::string> Sections() const;  // every named header, in file order, repeats included

  // Replaces the value of the first key of that name in the first section
  // of that name, or adds the key after the section's last non-blank line,
  // or adds the section at the end. False for an empty section or key name.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes the first key of that name in the first section of that name;
  // false when there is none.
  bool RemoveKey(const std::string& section, const std::string& key);
  // Replaces every key line of the first section of that name (comment
  // lines ";..." stay where they are) by `entries` in their order, placed
  // after the section's last remaining non-blank line. False when there is
  // no such section.
  bool ReplaceKeys(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries);
  // Removes the first section of that name with its header and lines; false
  // when there is none.
  bool RemoveSection(const std::string& section);

  // The text with every line's own break (added lines take CR LF, or LF in
  // a file that only has LF).
  std::string Text() const;
  // The text with CR LF after every line, as the system saves a profile file.
  std::string TextWithCrLf() const;

  // Lines that start with "[" but open no section (no "]"), as they stand.
  std::vector<std::string> BrokenHeaders() const;
  // Section headers with more after the first "]" than blanks: the section's
  // name then runs to the last "]", which a reader of the file rarely means.
  std::vector<std::string> HeadersWithTrailingText() const;
  // False when a line "=value" comes before the section's last key: an empty
  // name ends a listing there, however large its buffer.
  bool ListsEveryKey(const std::string& section) const;

 private:
  struct Line {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string text;                  // without its line break
    std::string ending;                // "\r\n", "\n", "\r" or "" for a last line without one
    std::string name;                  // section or key name
    std::optional<std::string> value;  // a key line without "=" has none
  };
  // Lines [first, end) of the first section of that name, the header being
  // just before first; nullopt when there is none.
  std::optional<std::pair<size_t, size_t>> FindSection(const std::string& name) const;
  // The line of the first key of that name in the first section of that
  // name, or lines_.size(); through the index once the text is being read
  // rather than written (a setup's [Files] section is read record by
  // record: a scan per record made the file stage quadratic).
  size_t FindKeyLine(const std::string& section, const std::string& key) const;
  // Every mutation drops the index.
  void Changed() const;

  static constexpr unsigned kReadsBeforeIndex = 8;
  mutable unsigned readsSinceChange_ = 0;
  // Key line by section and key name (profile_text.cpp: IndexName); shared
  // by copies, each of which drops its own on a change.
  mutable std::shared_ptr<const std::unordered_map<std::string, size_t>> index_;

  std::vector<Line> lines_;
  const char* newline_ = "\r\n";  // for added lines
};

}  // namespace kw
