// Setup-file bytes through start-up and a silent installation on the fake
// machine. The input is everything after a fixed engine of kEngineSize
// bytes: payload cabinets, configuration cabinet, trailer, appended data.
#include <string>

#include "fuzz_support.h"
#include "wizard/exit.h"

namespace {

constexpr size_t kEngineSize = 400000;  // the seeds were packed with an engine of this size

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  using namespace kw::fuzz;
  Machine m;
  std::string bytes(kEngineSize, '\0');
  bytes[0] = 'M', bytes[1] = 'Z';
  bytes.append(reinterpret_cast<const char*>(data), size);
  m.fake.files().PutFile(m.fake.system().modulePath, bytes);
  const auto root = m.fake.files().Root();
  const std::set<std::string> before = FilesUnder(root);

  StartSetupChecked(m);

  // Only the installation's own folders change.
  for (const std::string& file : FilesUnder(root)) {
    if (before.count(file) == 0 && !m.InInstallFolders(file))
      Fail("written outside the installation's folders: " + file);
  }
  return 0;
}
