// Registry values of the setup script: the conversion of a data text to the
// value's type, and the removal of a key with everything below it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw {

inline constexpr size_t kMaxBinaryValueBytes = 4096;

// A double word: optional blanks and sign, then decimal digits within the
// signed 32-bit range, or a 32-bit pattern in hexadecimal after "$", "x",
// "X", "0x" or "0X"; a negative number is stored as its two's complement.
std::optional<uint32_t> ParseRegistryDword(const std::string& text);

// Bytes written as pairs of hexadecimal digits, each pair followed by one
// separator character that is not itself a hexadecimal digit (the last pair
// needs none). Anything else, or more than 4096 bytes, is not binary data.
std::optional<std::vector<uint8_t>> ParseRegistryBinary(const std::string& text);

// Deletes a key with all its sub-keys, deepest first; true when the key is
// gone. Stops at the first key that will not go.
bool DeleteKeyTree(IRegistry& registry, RegRoot root, const std::string& path, bool view64);

}  // namespace kw
