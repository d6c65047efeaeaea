#include "platform/fake/fake_profile.h"

namespace kw::fake {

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
  ProfileText text(Load(file).value_or(""));
  if (!text.WriteString(section, key, value)) return false;
  const std::string bytes = text.TextWithCrLf();
  auto out = files_.CreateForWrite(file);
  if (!out) return false;
  if (!out->Write(bytes.data(), bytes.size())) return false;
  return out->Close();
}

}  // namespace kw::fake
