/*
 * Implements IniDocument over one of two backends: the profile service, or a ProfileText loaded
 * once and shared by the document's copies. Load reads the whole file in 64 KB chunks, and Save
 * writes the text back with CR LF. Reads go to the in-memory text when it exists, each one
 * reported through NoteReadInMemory, and otherwise to the profile service. Typed reads build on
 * ReadString, and section and key tests build on ReadKeys.
 */
#include "platform/ini_document.h"

#include <cctype>
#include <limits>

#include "base/text_util.h"

namespace kw {

IniDocument IniDocument::Load(IFileSystem& files, IProfile& profile, std::string path, Writes writes) {
  IniDocument document(profile, std::move(path));
  document.files_ = &files;
  document.writes_ = writes;
  std::string bytes;
  if (std::unique_ptr<IReadFile> in = files.OpenRead(document.path_)) {
    char buffer[64 * 1024];
    for (;;) {
      const std::optional<size_t> n = in->Read(buffer, sizeof buffer);
      // A read error ends the loop just as end of file does, so the bytes read so far become the
      // document. A file that does not open leaves the document empty.
      if (!n || *n == 0) break;
      bytes.append(buffer, *n);
    }
  }
  document.text_ = std::make_shared<ProfileText>(bytes);
  return document;
}

bool IniDocument::Save() const {
  if (profile_ == nullptr) return false;
  // A document that is not loaded has nothing to write: its writes are already in the file.
  if (!text_) return true;
  const std::string bytes = text_->TextWithCrLf();
  std::unique_ptr<IWriteFile> out = files_->CreateForWrite(path_);
  // Short-circuits, so this is true only when the create, the write and the close all succeed.
  return out && out->Write(bytes.data(), bytes.size()) && out->Close();
}

std::string IniDocument::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  if (profile_ == nullptr) return defaultValue;
  if (text_) {
    profile_->NoteReadInMemory();
    return text_->ReadString(section, key, defaultValue);
  }
  return profile_->ReadString(path_, section, key, defaultValue);
}

int32_t IniDocument::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
  const std::string text = ReadString(section, key, "");
  // A value that ParseInteger does not accept gives the default.
  return ParseInteger(text).value_or(defaultValue);
}

bool IniDocument::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // The default goes in as 1 or 0, and any nonzero value reads as true: "2" gives true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniDocument::ReadKeys(const std::string& section) const {
  if (profile_ == nullptr) return {};
  if (text_) {
    profile_->NoteReadInMemory();
    return text_->Keys(section);
  }
  return profile_->ReadKeys(path_, section);
}

// A section with no keys counts as missing.
bool IniDocument::SectionExists(const std::string& section) const { return !ReadKeys(section).empty(); }

bool IniDocument::KeyExists(const std::string& section, const std::string& key) const {
  for (const std::string& name : ReadKeys(section)) {
    // Key names ignore letter case, as the profile rules do.
    if (EqualsNoCase(name, key)) return true;
  }
  return false;
}

bool IniDocument::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
  if (profile_ == nullptr) return false;
  if (!text_) return profile_->WriteString(path_, section, key, value);
  // The file is written before the memory text, so a failed file write leaves the memory text
  // unchanged.
  if (writes_ == Writes::ToFileAtOnce && !profile_->WriteString(path_, section, key, value)) return false;
  if (!text_->WriteString(section, key, value)) return false;
  // A line break inside a value breaks its line in the file; the text is
  // read again so that it answers as the file now does.
  if (value.find_first_of("\r\n") != std::string::npos) *text_ = ProfileText(text_->Text());
  return true;
}

}  // namespace kw
