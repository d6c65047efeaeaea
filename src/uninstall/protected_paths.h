// The folders an uninstaller must never remove, whatever its data says (the
// data sits in a folder users can edit): drive and share roots, the Windows
// and system folders, the temporary folder, every user profile and the
// system's well-known folders, the program-files roots, and every folder
// above one of them. A recorded path that names one of these, or that is not
// a plain absolute path, is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kw::uninstall {

class ProtectedPaths {
 public:
  // Gathers this machine's folders.
  void Collect(ISystem& system);
  // Adds one folder (and, with `children`, every folder directly inside it).
  void Add(const std::string& folder, bool children = false);

  bool Refuses(const std::string& path) const;

  // "C:\a\b" upper-cased, "/" read as "\", no doubled or trailing separator;
  // nullopt for a relative path or one with "." or ".." parts.
  static std::optional<std::string> Normalise(const std::string& path);

 private:
  std::vector<std::string> folders_;     // normalised
  std::vector<std::string> childrenOf_;  // normalised; their direct children are protected
};

}  // namespace kw::uninstall
