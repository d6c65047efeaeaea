// The rule both cabinet backends apply to a name stored in a cabinet: it must
// name a place inside the target folder. Windows drops trailing dots and
// blanks from each path part, so a part made only of dots and blanks (".",
// "..", "...", ".. ") is refused along with drives, roots and empty parts.
#pragma once

#include <string>

namespace kw {

inline bool IsSafeStoredName(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.find_first_not_of(". ") == std::string::npos) return false;  // also the empty part
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace kw
