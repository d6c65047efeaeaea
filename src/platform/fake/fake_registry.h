// The test registry: keys and values in memory, names compared without
// regard to letter case. As on 64-bit Windows, a 32-bit program's view of
// HKLM\SOFTWARE is SOFTWARE\Wow6432Node, the 64-bit view the real one (switch
// `wow64` off for a 32-bit Windows, where both views are the same).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/change_journal.h"
#include "platform/platform.h"

namespace kw::fake {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class FakeRegistry : public IRegistry {
 public:
  std::unique_ptr<IRegKey> Open(RegRoot root, const std::string& path, bool write, bool view64) override;
  std::unique_ptr<IRegKey> Create(RegRoot root, const std::string& path, bool view64,
                                  bool* created = nullptr) override;
  bool DeleteKey(RegRoot root, const std::string& path, bool view64) override;

  bool wow64 = true;
  // A user without administrator rights: HKEY_LOCAL_MACHINE opens for
  // reading only, creating keys there fails.
  bool machineWritesDenied = false;
  // Where the changes made through IRegistry and its keys are noted; none when null.
  ChangeJournal* journal = nullptr;

  // ---- for tests: look and arrange without going through a key
  bool HasKey(RegRoot root, const std::string& path, bool view64 = false) const;
  std::optional<RegValue> Value(RegRoot root, const std::string& path, const std::string& name,
                                bool view64 = false) const;
  // Creates the key as needed and sets the value, bypassing faults.
  void Put(RegRoot root, const std::string& path, const std::string& name, RegValue value, bool view64 = false);
  void PutString(RegRoot root, const std::string& path, const std::string& name, const std::string& text,
                 bool view64 = false);
  void PutDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value,
                bool view64 = false);
  // Every key and value as text lines, for test failure messages.
  std::string Dump() const;

  // ---- fault injection; keys named as the engine names them, any view
  void FailCreate(RegRoot root, const std::string& path);  // Create of that key fails
  void FailSet(RegRoot root, const std::string& path);     // setting values under it fails
  int faultsHit = 0;

  // The storage, public to the key objects of this file.
  struct Node {
    std::map<std::string, Node, NoCaseLess> subKeys;
    std::vector<std::pair<std::string, RegValue>> values;  // in the order they were made
  };
  Node* Find(RegRoot root, const std::vector<std::string>& parts);
  std::vector<std::string> Map(RegRoot root, const std::string& path, bool view64) const;
  bool SetFails(RegRoot root, const std::string& logicalKey);
  static std::string LogicalKey(const std::string& path);  // upper-cased, single separators
  // "HKEY_LOCAL_MACHINE\" + the path as the engine named it.
  static std::string FullName(RegRoot root, const std::string& path);

 private:
  bool MachineDenied(RegRoot root);

  std::map<RegRoot, Node> roots_;
  std::set<std::pair<RegRoot, std::string>> failCreate_, failSet_;
};

}  // namespace kw::fake
