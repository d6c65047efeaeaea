// Setup-file bytes through start-up and a silent installation on the fake
// machine. The input is everything after a fixed engine of kEngineSize
// bytes: payload cabinets, configuration cabinet, trailer, appended data.
#include <string>

#include "fuzz_support.h"
#include "setup/startup.h"
#include "wizard/exit.h"

namespace {

constexpr size_t kEngineSize = 400000;  // the seeds were packed with an engine of this size
constexpr const char* kTempFolder = "C:\\Users\\Test\\Temp";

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

  std::optional<int> code;
  try {
    code = StartSetup(m.form);
  } catch (const fake::ProfileReadLimit&) {
    Fail("more than " + std::to_string(kProfileReadBudget) + " profile reads");
  }
  Check(code.has_value(), "a silent run came back without an exit code");
  Check(IsDocumentedExitCode(*code), "exit code " + std::to_string(*code));
  Check(m.fake.files().List(std::string(kTempFolder) + "\\*.*").empty(), "something stayed in the temporary folder");

  // Only the installation's own folders change.
  for (const std::string& file : FilesUnder(root)) {
    if (before.count(file) == 0 && !m.InInstallFolders(file))
      Fail("written outside the installation's folders: " + file);
  }
  return 0;
}
