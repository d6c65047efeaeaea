// The name Windows lists a font file under, read from the file itself.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kw {

// The full font name (name record 4) of a TrueType or OpenType file, or of
// the first font of a collection: the Windows (Unicode) record in US English
// first, then any Windows record, then a Macintosh Roman one. Characters
// outside ASCII become "?". Nullopt when the file is no such font.
std::optional<std::string> ReadFontFullName(IReadFile& file);

// The value name of the font under the system's Fonts key:
// "<full name> (TrueType)", or the file's name without its extension when
// the name cannot be read (bitmap and vector fonts).
std::string FontRegistryName(IFileSystem& files, const std::string& path);

}  // namespace kw
