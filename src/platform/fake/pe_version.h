// The fixed file version of a PE image's version resource, read the way the
// version API does: resource directory -> RT_VERSION -> first name -> first
// language -> VS_VERSIONINFO -> VS_FIXEDFILEINFO.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kw::fake {

// The four 16-bit parts (major, minor, build, revision); nullopt when the
// image is not a PE file or has no valid version resource.
std::optional<std::array<uint16_t, 4>> ReadPeFileVersion(const std::vector<uint8_t>& image);

}  // namespace kw::fake
