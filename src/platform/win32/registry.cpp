// Registry keys on the Windows API; the 64-bit view through KEY_WOW64_64KEY.
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

// Maps the engine's root value to the matching predefined key handle; these handles are passed
// straight to the open, create and delete calls and are never wrapped in a RegKeyHandle.
HKEY RootKey(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::Users: return HKEY_USERS;
  }
  // A value outside the four named cases falls back to the current user's hive instead of failing.
  return HKEY_CURRENT_USER;
}

// Added to the access mask of every open and create; 0 keeps the view the system chooses for the
// running process.
REGSAM ViewFlag(bool view64) { return view64 ? KEY_WOW64_64KEY : 0; }

// Owns one open key through its RegKeyHandle, which closes the key when the object is destroyed,
// so the unique_ptr returned by Open or Create owns the key.
class WinRegKey final : public IRegKey {
 public:
  explicit WinRegKey(RegKeyHandle key) : key_(std::move(key)) {}

  std::optional<RegValue> Query(const std::string& valueName) override {
    DWORD type = 0;
    DWORD size = 0;
    // The value may grow between the two calls; ask again while it does.
    std::vector<uint8_t> data;
    // The first call has a null buffer and only reports type and size; a missing value fails here,
    // and Query returns nullopt.
    LONG result = ::RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    // Up to four sized reads. Each ERROR_MORE_DATA takes the newly reported size from got and
    // tries again. Example: size is 10, the value grows to 14 before the read, got comes back as
    // 14, and the next pass resizes to 14 and succeeds.
    for (int attempt = 0; attempt < 4 && result == ERROR_SUCCESS; ++attempt) {
      data.resize(size);
      DWORD got = size;
      result = ::RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &got);
      if (result == ERROR_SUCCESS) {
        // Trims to the bytes actually written, which may be fewer than the size asked for.
        data.resize(got);
        break;
      }
      if (result == ERROR_MORE_DATA) {
        size = got;
        result = ERROR_SUCCESS;
      }
    }
    if (result != ERROR_SUCCESS) return std::nullopt;

    RegValue value;
    value.type = static_cast<RegType>(type);
    // The raw bytes are kept for every type; text and dword are filled only for the types handled
    // below.
    value.bytes = data;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
      case REG_MULTI_SZ: {
        std::string text(data.begin(), data.end());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        // A plain or expandable string stops at its first zero, so any bytes after an embedded
        // terminator are not returned.
        if (type != REG_MULTI_SZ) text = text.substr(0, text.find('\0'));
        value.text = text;
        break;
      }
      case REG_DWORD:
        if (data.size() >= 4) {
          // Built little-endian from the first four bytes; data[3] is widened before the shift by
          // 24 so the top byte never passes through a signed int. Example: bytes 01 00 00 80 give
          // 0x80000001. Data shorter than four bytes leaves dword untouched here.
          value.dword = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        }
        break;
      default:
        break;
    }
    return value;
  }

  // The type is passed as its numeric value, so RegType's values are used directly as registry
  // type codes, matching Query's cast back.
  bool SetString(const std::string& valueName, const std::string& text, RegType type) override {
    // The stored data carries the terminating zero (two for a multi-string).
    std::string data = text;
    data.push_back('\0');
    // Example: "a\0b" stored as a multi-string is written as "a\0b\0\0", 5 bytes.
    if (type == RegType::MultiString) data.push_back('\0');
    return ::RegSetValueExA(key_.Get(), valueName.c_str(), 0, static_cast<DWORD>(type),
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  bool SetDword(const std::string& valueName, uint32_t value) override {
    // Stored in memory order, which is little-endian on Windows, the order Query decodes.
    const DWORD data = value;
    return ::RegSetValueExA(key_.Get(), valueName.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
  }

  bool SetBinary(const std::string& valueName, const std::vector<uint8_t>& data) override {
    return ::RegSetValueExA(key_.Get(), valueName.c_str(), 0, REG_BINARY, data.data(),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  bool DeleteValue(const std::string& valueName) override {
    return ::RegDeleteValueA(key_.Get(), valueName.c_str()) == ERROR_SUCCESS;
  }

  std::vector<std::string> SubKeyNames() override {
    std::vector<std::string> names;
    char name[256];  // the longest key name the registry allows, plus its zero
    for (DWORD index = 0;; ++index) {
      // Reset on every pass because the call overwrites it. It goes in as the buffer size and
      // comes back as the name length without its zero, so only the name is copied. Any result
      // other than success, including the end of the list, stops the listing.
      DWORD length = sizeof name;
      const LONG result =
          ::RegEnumKeyExA(key_.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (result != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }

  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    std::vector<char> name(16384);  // the longest value name, plus its zero
    for (DWORD index = 0;; ++index) {
      // Same scheme as SubKeyNames: the size goes in, the name length without its zero comes back,
      // and the first failing index ends the list.
      DWORD length = static_cast<DWORD>(name.size());
      const LONG result =
          ::RegEnumValueA(key_.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (result != ERROR_SUCCESS) break;
      names.emplace_back(name.data(), length);
    }
    return names;
  }

 private:
  RegKeyHandle key_;
};

}  // namespace

std::unique_ptr<IRegKey> WinRegistry::Open(RegRoot root, const std::string& path, bool write,
                                           bool view64) {
  HKEY key = nullptr;
  // A read-only open asks for KEY_READ and a write open for KEY_ALL_ACCESS; a null result means
  // the key could not be opened with that access.
  const REGSAM access = (write ? KEY_ALL_ACCESS : KEY_READ) | ViewFlag(view64);
  if (::RegOpenKeyExA(RootKey(root), path.c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
  return std::make_unique<WinRegKey>(RegKeyHandle(key));
}

std::unique_ptr<IRegKey> WinRegistry::Create(RegRoot root, const std::string& path, bool view64,
                                             bool* created) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opens the key if it exists and otherwise creates it, including missing parent keys;
  // disposition reports which of the two happened.
  if (::RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | ViewFlag(view64), nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  // created is optional and is set true only when this call made the key.
  if (created != nullptr) *created = disposition == REG_CREATED_NEW_KEY;
  return std::make_unique<WinRegKey>(RegKeyHandle(key));
}

bool WinRegistry::DeleteKey(RegRoot root, const std::string& path, bool view64) {
  // With view64 and the extended function present, only the 64-bit view is targeted. Otherwise the
  // plain call deletes in the process's own view. Neither call removes a key that still has
  // subkeys.
  if (view64) {
    // RegDeleteKeyExA is missing before Windows XP x64; without it there is
    // no 64-bit view to delete from, and the plain call does the same.
    using DeleteExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    // GetModuleHandleA is enough because the registry functions called in this file already keep
    // advapi32 loaded.
    auto deleteEx = LookUp<DeleteExFn>(::GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
    if (deleteEx != nullptr) {
      return deleteEx(RootKey(root), path.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS;
    }
  }
  return ::RegDeleteKeyA(RootKey(root), path.c_str()) == ERROR_SUCCESS;
}

}  // namespace kw::win
