// Script text through the profile reader, the record split and placeholder
// expansion: the text is packed with a payload file for each of its [Files]
// records and installed silently on the fake machine.
#include <algorithm>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "mksetup/package_writer.h"
#include "mksetup/script_text.h"
#include "script/records.h"

namespace {

// Once this many payload files are gathered the loop stops, so later [Files] keys get none.
constexpr size_t kMostRecords = 16;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> TinyBitmap() {
  std::vector<uint8_t> b(58, 0);
  const uint8_t header[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40,
                            0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24};
  // The header fills the first 29 of the 58 bytes; the rest stays zero.
  std::copy(std::begin(header), std::end(header), b.begin());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  using namespace kw::fuzz;
  const std::string script(reinterpret_cast<const char*>(data), size);

  pack::PackageInput input;
  input.engine = {'M', 'Z'};
  input.script = script;
  const pack::ScriptText text(script);
  for (const std::string& key : text.Keys("Files")) {
    if (input.payload.size() == kMostRecords) break;
    const std::optional<int32_t> number = ParseInteger(key);
    // Only keys written as plain non-negative decimals are kept: "03" or "+3" fails the round trip
    // through to_string, so filesKey always spells its key exactly.
    if (!number || *number < 0 || std::to_string(*number) != key) continue;
    const std::vector<std::string> fields = SplitRecord(text.Value("Files", key).value_or(""), kFilesFieldSeparator);
    // A record that splits into fewer than two fields gets no payload file and stays in the script
    // unchanged.
    if (fields.size() < 2) continue;
    pack::PayloadFile file;
    file.filesKey = *number;
    file.entry.storedName = "payload" + key + ".txt";
    // The contents name their key, so no two payload files are alike.
    file.entry.data = Bytes("payload of record " + key);
    input.payload.push_back(std::move(file));
  }
  auto config = [&](const std::string& name, std::vector<uint8_t> bytes) {
    pack::CabEntry entry;
    entry.storedName = name;
    entry.data = std::move(bytes);
    input.configFiles.push_back(std::move(entry));
  };
  config("kwwizard.bmp", TinyBitmap());
  config("kwheader.bmp", TinyBitmap());
  config("Englishkw.lng", Bytes("[Info]\r\nid=1033\r\nlng=en\r\n[Messages]\r\n14=Error creating file:<#>%s\r\n"));
  config("KWUninstall.exe", Bytes("MZ uninstaller"));
  const std::optional<pack::BuiltPackage> built = pack::BuildPackage(input);
  if (!built) return 0;  // refused by the packer: never a setup file

  Machine m;
  // The package becomes the fake machine's own program file, which StartSetupChecked then starts
  // with the /S argument that Machine sets.
  m.fake.files().PutFile(m.fake.system().modulePath, built->bytes);
  StartSetupChecked(m);
  return 0;
}
