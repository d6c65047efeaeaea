// INI files through the Windows private-profile functions, which define the
// rules the engine's documents follow (case, trimming, quotes, length).
#include <vector>

#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

constexpr DWORD kValueBuffer = 2048;
constexpr DWORD kKeyListBuffer = 16384;

// Splits a list of zero-terminated names ended by an empty one.
std::vector<std::string> SplitNames(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> names;
  for (DWORD start = 0; start < length;) {
    std::string name(&buffer[start]);
    if (name.empty()) break;
    start += static_cast<DWORD>(name.size()) + 1;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::string WinProfile::ReadString(const std::string& file, const std::string& section,
                                   const std::string& key, const std::string& defaultValue) {
  char value[kValueBuffer];
  ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), value, kValueBuffer,
                             file.c_str());
  return value;
}

std::vector<std::string> WinProfile::ReadKeys(const std::string& file, const std::string& section) {
  // Read the whole listing, then keep the names that fit whole into the
  // engine's listing buffer: a name cut short by the buffer would name
  // another key (or none).
  for (DWORD size = kKeyListBuffer;; size *= 4) {
    std::vector<char> buffer(size, '\0');
    const DWORD length =
        ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), size, file.c_str());
    if (length + 2 < size || size >= (1u << 24)) {
      std::vector<std::string> names = SplitNames(buffer, length);
      size_t used = 1;  // the zero that ends the list
      for (size_t i = 0; i < names.size(); ++i) {
        used += names[i].size() + 1;
        if (used > kKeyListBuffer) {
          names.resize(i);
          break;
        }
      }
      return names;
    }
  }
}

std::vector<std::string> WinProfile::ReadSections(const std::string& file) {
  // The list has no fixed limit: grow the buffer while the system says it was cut.
  for (DWORD size = kKeyListBuffer;; size *= 4) {
    std::vector<char> buffer(size, '\0');
    const DWORD length = ::GetPrivateProfileSectionNamesA(buffer.data(), size, file.c_str());
    if (length + 2 < size || size >= (1u << 24)) return SplitNames(buffer, length);
  }
}

bool WinProfile::WriteString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& value) {
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

// A null value removes the key, a null key the whole section. The system
// would create a missing file for that, so a missing file is left alone.
bool WinProfile::RemoveKey(const std::string& file, const std::string& section, const std::string& key) {
  if (::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file.c_str()) != 0;
}

bool WinProfile::RemoveSection(const std::string& file, const std::string& section) {
  if (::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  return ::WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str()) != 0;
}

}  // namespace kw::win
