/*
 * Parses the engine's integer text and reads and writes INI documents, either through the profile
 * service on each call or from an in-memory ProfileText that Load fills once. Reads go to the
 * in-memory text when there is one and otherwise to the profile functions by path; ReadInteger and
 * ReadBool are built on ReadString, and SectionExists and KeyExists on ReadKeys. An in-memory
 * document written with Writes::ToFileAtOnce sends each write to the file before the memory copy.
 * Save writes the whole text back with CRLF line ends. A document without a profile, whether
 * default-made or closed, answers with defaults and fails every write.
 */
#include "script/ini_document.h"

#include <cctype>
#include <limits>

#include "script/text_util.h"

namespace kw {

std::optional<int32_t> ParseInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Empty or blank text, or a sign or prefix with no digits after it, is not a number.
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      // Decimal digits were handled above, so c is one of a-f or A-F here.
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Hexadecimal may use all 32 bits (0xFFFFFFFF is -1); decimal must fit.
    const int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    // The limit is checked after every digit, so value stays far inside 64 bits. A negative
    // decimal may reach 0x80000000: "-2147483648" passes, while "2147483648" fails.
    if (value > limit) return std::nullopt;
  }
  // The sign applies to the 32 bits, wrapping as the class library's reader
  // does: "-$80000000" is the lowest value, not an overflow.
  uint32_t bits = static_cast<uint32_t>(value);
  // Unsigned negation wraps: "-$80000000" gives 0x80000000, which is INT32_MIN; "-$1" gives
  // 0xFFFFFFFF, which is -1.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

IniDocument IniDocument::Load(IFileSystem& files, IProfile& profile, std::string path, Writes writes) {
  IniDocument document(profile, std::move(path));
  document.files_ = &files;
  document.writes_ = writes;
  std::string bytes;
  if (std::unique_ptr<IReadFile> in = files.OpenRead(document.path_)) {
    // A read failure keeps what was read so far. A file that cannot be opened gives an empty text,
    // and reads then answer from that empty text rather than from the profile.
    char buffer[64 * 1024];
    for (;;) {
      const std::optional<size_t> n = in->Read(buffer, sizeof buffer);
      if (!n || *n == 0) break;
      bytes.append(buffer, *n);
    }
  }
  document.text_ = std::make_shared<ProfileText>(bytes);
  return document;
}

bool IniDocument::Save() const {
  if (profile_ == nullptr) return false;
  // With no in-memory text, each write has already gone to the file through the profile.
  if (!text_) return true;
  const std::string bytes = text_->TextWithCrLf();
  std::unique_ptr<IWriteFile> out = files_->CreateForWrite(path_);
  // Close runs only after a successful write; any failing step makes the save false.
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
  // A missing key reads as "", so a missing key and text that is not a number, such as "abc", both
  // give defaultValue.
  return ParseInteger(text).value_or(defaultValue);
}

bool IniDocument::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Any non-zero number is true; a value such as "yes" is not a number and gives defaultValue.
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

// A section that is present but has no keys counts as absent.
bool IniDocument::SectionExists(const std::string& section) const { return !ReadKeys(section).empty(); }

bool IniDocument::KeyExists(const std::string& section, const std::string& key) const {
  for (const std::string& name : ReadKeys(section)) {
    if (EqualsNoCase(name, key)) return true;
  }
  return false;
}

bool IniDocument::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
  if (profile_ == nullptr) return false;
  if (!text_) return profile_->WriteString(path_, section, key, value);
  // The file is written first, so a failed file write leaves the memory copy unchanged.
  if (writes_ == Writes::ToFileAtOnce && !profile_->WriteString(path_, section, key, value)) return false;
  if (!text_->WriteString(section, key, value)) return false;
  // A line break inside a value breaks its line in the file; the text is
  // read again so that it answers as the file now does.
  if (value.find_first_of("\r\n") != std::string::npos) *text_ = ProfileText(text_->Text());
  return true;
}

}  // namespace kw
