// An INI document read and written through the platform's profile service,
// with the typed reads every part of the engine uses. Nothing is cached: a
// key read twice is read from the file twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw {

// Integer text as the engine reads it: optional blanks and sign, decimal
// digits, or hexadecimal after "$" or "0x"/"0X". Overflow of a signed 32-bit
// value is not a number.
std::optional<int32_t> ParseInteger(const std::string& text);

class IniDocument {
 public:
  IniDocument() = default;
  IniDocument(IProfile& profile, std::string path) : profile_(&profile), path_(std::move(path)) {}

  bool IsOpen() const { return profile_ != nullptr; }
  const std::string& Path() const { return path_; }
  void Close() { profile_ = nullptr; path_.clear(); }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = "") const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  std::vector<std::string> ReadKeys(const std::string& section) const;
  bool SectionExists(const std::string& section) const;
  bool KeyExists(const std::string& section, const std::string& key) const;
  bool WriteString(const std::string& section, const std::string& key, const std::string& value) const;

 private:
  IProfile* profile_ = nullptr;
  std::string path_;
};

}  // namespace kw
