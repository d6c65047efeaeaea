// The rule both cabinet backends apply to a name stored in a cabinet: it must
// name a place inside the target folder. Windows drops trailing dots and
// blanks from each path part, so a part made only of dots and blanks (".",
// "..", "...", ".. ") is refused along with drives, roots, empty parts and
// device names.
#pragma once

#include <string>

namespace kw {

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9, with or without an
// extension (and blanks before it): Windows opens the device, not a file.
// COM0 and LPT0 are plain names. The packer, both cabinet backends and the
// file stage's look-ups all take this one rule.
inline bool IsReservedDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

inline bool IsSafeStoredName(const std::string& name) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.find_first_not_of(". ") == std::string::npos) return false;  // also the empty part
    if (IsReservedDeviceName(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace kw
