// An INI document with the typed reads every part of the engine uses. It is
// either read and written through the platform's profile service (nothing
// cached: a key read twice is read from the file twice), or loaded: its
// file read once into memory and answered by the same profile rules
// (ProfileText), so that thousands of reads cost no system call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "base/profile_text.h"
#include "base/text_util.h"

namespace kw {

class IniDocument {
 public:
  // What a write to a loaded document does to its file.
  enum class Writes {
    ToFileAtOnce,  // every write also goes to the file through the profile
                   // service
    OnSave,        // the file is written whole by Save()
  };

  IniDocument() = default;
  IniDocument(IProfile& profile, std::string path) : profile_(&profile), path_(std::move(path)) {}

  // Reads the file at `path` once (a missing or unreadable file is an empty
  // document, as the profile functions see it).
  static IniDocument Load(IFileSystem& files, IProfile& profile, std::string path, Writes writes);

  bool IsOpen() const { return profile_ != nullptr; }
  const std::string& Path() const { return path_; }
  void Close() {
    profile_ = nullptr;
    files_ = nullptr;
    text_.reset();
    path_.clear();
  }
  // Writes a loaded document's text to its file, with CR LF after every line
  // as the system saves a profile file. True for a document that is not
  // loaded (its writes are in the file already).
  bool Save() const;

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
  IFileSystem* files_ = nullptr;  // set for a loaded document
  std::string path_;
  // The loaded text, shared by the copies of this document; null when every
  // access goes through the profile service.
  std::shared_ptr<ProfileText> text_;
  Writes writes_ = Writes::ToFileAtOnce;
};

}  // namespace kw
