/*
 * Implements the profile service over the injected file system: each call loads the whole file
 * through OpenRead, parses it with ProfileText and, for a change, writes the whole text back
 * through CreateForWrite. Reads are counted and can be capped by readLimit; every write or removal
 * bumps writes, whether it succeeds or not. A successful WriteString is noted in the journal.
 */
#include "platform/fake/fake_profile.h"

namespace kw::fake {

// Reads in 4096-byte chunks until Read yields nullopt or zero, returning what was gathered;
// nullopt comes only when the file cannot be opened, so callers treat a missing file as empty
// text.
std::optional<std::string> FakeProfile::Load(const std::string& file) {
  auto in = files_.OpenRead(file);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const std::optional<size_t> n = in->Read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    bytes.append(buffer, *n);
  }
  return bytes;
}

void FakeProfile::CountRead() {
  ++reads;
  // The count rises before the check: with readLimit 3 the first three reads pass and the fourth
  // throws; 0 means no limit.
  if (readLimit > 0 && reads > readLimit) throw ProfileReadLimit{};
}

std::string FakeProfile::ReadString(const std::string& file, const std::string& section, const std::string& key,
                                    const std::string& defaultValue) {
  CountRead();
  return ProfileText(Load(file).value_or("")).ReadString(section, key, defaultValue);
}

std::vector<std::string> FakeProfile::ReadKeys(const std::string& file, const std::string& section) {
  CountRead();
  return ProfileText(Load(file).value_or("")).Keys(section);
}

std::vector<std::string> FakeProfile::ReadSections(const std::string& file) {
  CountRead();
  return ProfileText(Load(file).value_or("")).Sections();
}

bool FakeProfile::WriteString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& value) {
  ++writes;
  const std::optional<std::string> old = Load(file);
  ProfileText text(old.value_or(""));
  // Nothing is noted unless both the edit and the save succeed; "new file" is "yes" when Load
  // found no file to start from.
  if (!text.WriteString(section, key, value) || !Save(file, text)) return false;
  Note(journal, change::kIniValueWritten, file,
       {{"section", section}, {"key", key}, {"value", value}, {"new file", old ? "no" : "yes"}});
  return true;
}

// Removing from a missing file, section or key leaves everything as it is.
bool FakeProfile::RemoveKey(const std::string &file, const std::string &section, const std::string &key) {
  ++writes;
  const std::optional<std::string> bytes = Load(file);
  if (!bytes) return true;
  ProfileText text(*bytes);
  // A removal that finds nothing to remove returns true without saving, so only a real change
  // rewrites the file.
  return !text.RemoveKey(section, key) || Save(file, text);
}

bool FakeProfile::RemoveSection(const std::string &file, const std::string &section) {
  ++writes;
  const std::optional<std::string> bytes = Load(file);
  if (!bytes) return true;
  ProfileText text(*bytes);
  return !text.RemoveSection(section) || Save(file, text);
}

bool FakeProfile::Save(const std::string &file, const ProfileText &text) {
  const std::string bytes = text.TextWithCrLf();
  // The value is the change, not the file rewritten for it.
  const ChangeJournal::Quiet quiet(journal);
  auto out = files_.CreateForWrite(file);
  return out && out->Write(bytes.data(), bytes.size()) && out->Close();
}

}  // namespace kw::fake
