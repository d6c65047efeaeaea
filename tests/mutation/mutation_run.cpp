// The mutation run: setup files derived from one sound setup file (the demo)
// by truncation, bit flips, wrong size fields and a moved or duplicated
// trailer, each started silently on the fake machine. Every one must end
// with a documented exit code, within its budget of profile reads (no hang),
// leave nothing in the temporary folder and write nothing outside Program
// Files and the shortcut folders. With --sample DIR it also writes every
// k-th variant to DIR, so that the same variants can run under Wine.
// How long a variant takes is only reported: the profile-read budget is what
// catches a run that would not end. A watchdog ends the whole run after
// minutes on one variant, a last guard against a hang that reads no profile.
//
//   mutation_run SETUP.EXE [--count N] [--seed S] [--sample DIR --sample-count K]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "mksetup/cabinet_writer.h"
#include "mksetup/package_writer.h"
#include "platform/fake/fake_platform.h"
#include "platform/ini_document.h"
#include "base/profile_text.h"
#include "engine/package.h"
#include "setup/startup.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

constexpr const char* kTempFolder = "C:\\Users\\Test\\Temp";
// Far beyond what a variant takes on a machine many times slower than usual.
constexpr std::chrono::minutes kHangGuard{10};

struct Package {
  Bytes bytes;
  size_t engineSize = 0;  // the program itself: damage there is no damaged package, but a broken program
  int64_t configOffset = 0;
  std::string script;
  std::vector<kw::pack::CabEntry> configFiles;  // all but the script
};

// The configuration cabinet of a sound setup file, unpacked on a fake disk.
std::optional<Package> ReadPackage(const Bytes& bytes) {
  if (bytes.size() < 13 || bytes.compare(bytes.size() - 13, 3, "ZYX") != 0) return std::nullopt;
  Package package;
  package.bytes = bytes;
  const int64_t configSize = std::stoll(bytes.substr(bytes.size() - 10));
  package.configOffset = static_cast<int64_t>(bytes.size()) - 13 - configSize;
  kw::fake::FakePlatform fake;
  fake.files().MakeFolders("C:\\unpack\\out");
  fake.files().PutFile("C:\\unpack\\config.cab", bytes.substr(package.configOffset, configSize));
  if (!fake.cabinets().Extract("C:\\unpack\\config.cab", "C:\\unpack\\out").ok) return std::nullopt;
  for (const kw::DirEntry& entry : fake.files().List("C:\\unpack\\out\\*.*")) {
    const std::string text = fake.files().ReadText("C:\\unpack\\out\\" + entry.name).value_or("");
    if (entry.name == "kwsetup.ini") {
      package.script = text;
      continue;
    }
    kw::pack::CabEntry file;
    file.storedName = entry.name;
    file.data.assign(text.begin(), text.end());
    package.configFiles.push_back(std::move(file));
  }
  const std::optional<int32_t> engineSize =
      kw::ParseInteger(kw::ProfileText(package.script).ReadString("Setup", "EngineSize", ""));
  if (!engineSize || *engineSize <= 0 || *engineSize >= package.configOffset) return std::nullopt;
  package.engineSize = static_cast<size_t>(*engineSize);
  std::sort(package.configFiles.begin(), package.configFiles.end(),
            [](const auto& a, const auto& b) { return a.storedName < b.storedName; });
  return package;
}

// The package with its script changed and the configuration cabinet and
// trailer made anew.
Bytes WithScript(const Package& package, const std::string& script) {
  std::vector<kw::pack::CabEntry> entries;
  kw::pack::CabEntry scriptEntry;
  scriptEntry.storedName = "kwsetup.ini";
  scriptEntry.data.assign(script.begin(), script.end());
  entries.push_back(scriptEntry);
  entries.insert(entries.end(), package.configFiles.begin(), package.configFiles.end());
  const auto cabinet = kw::pack::WriteCabinet(entries);
  if (!cabinet) return package.bytes;
  return package.bytes.substr(0, package.configOffset) + Bytes(cabinet->begin(), cabinet->end()) +
         kw::pack::MakeTrailer(static_cast<int64_t>(cabinet->size()));
}

struct Variant {
  std::string kind;
  Bytes bytes;
};

Variant Mutate(const Package& package, std::mt19937& random) {
  const Bytes& sound = package.bytes;
  auto pick = [&](uint64_t low, uint64_t high) { return std::uniform_int_distribution<uint64_t>(low, high)(random); };
  const size_t trailerAt = sound.size() - 13;
  switch (pick(0, 5)) {
    // Damage lies after the engine: the package, not the program, is damaged.
    case 0:  // cut anywhere after the engine
      return {"truncation", sound.substr(0, pick(package.engineSize, sound.size() - 1))};
    case 1: {  // a few bits flipped after the engine
      Bytes bytes = sound;
      for (uint64_t n = pick(1, 8); n > 0; --n) {
        bytes[pick(package.engineSize, bytes.size() - 1)] ^= static_cast<char>(1u << pick(0, 7));
      }
      return {"bit flips", bytes};
    }
    case 2: {  // the trailer's size field wrong
      Bytes bytes = sound;
      const int64_t size = std::stoll(sound.substr(trailerAt + 3));
      const int64_t wrong[] = {
          size + static_cast<int64_t>(pick(1, 64)),    size - static_cast<int64_t>(pick(1, 64)), 0, 1, 2147483647,
          static_cast<int64_t>(pick(0, 9999999999ull))};
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(wrong[pick(0, 5)] % 10000000000ll));
      bytes.replace(trailerAt + 3, 10, digits, 10);
      return {"trailer size", bytes};
    }
    case 3: {  // the trailer moved into the middle, or duplicated after junk
      const Bytes trailer = sound.substr(trailerAt);
      if (pick(0, 1) == 0) {
        Bytes bytes = sound.substr(0, trailerAt);
        bytes.insert(pick(std::max<size_t>(package.engineSize, kw::kTrailerSearchFloor), bytes.size()), trailer);
        return {"moved trailer", bytes};
      }
      return {"duplicated trailer", sound + Bytes(pick(0, 40), 'j') + trailer};
    }
    default: {  // a size field of the script wrong: EngineSize, FilesCount or a [Files] size
      kw::ProfileText script(package.script);
      const std::vector<std::string> keys = script.Keys("Files");
      const int64_t huge[] = {-1, 0, 1, 2147483647, -2147483647, 400000, static_cast<int64_t>(pick(0, 5000000))};
      const std::string value = std::to_string(huge[pick(0, 6)]);
      const uint64_t which = pick(0, 2 + keys.size());
      if (which == 0) {
        script.WriteString("Setup", "EngineSize", value);
      } else if (which == 1) {
        script.WriteString("Setup", "FilesCount", value);
      } else if (!keys.empty()) {
        const std::string& key = keys[(which - 2) % keys.size()];
        std::string record = script.ReadString("Files", key, "");
        const size_t first = record.find('?');
        const size_t second = first == std::string::npos ? first : record.find('?', first + 1);
        if (second != std::string::npos) record.replace(first + 1, second - first - 1, value);
        script.WriteString("Files", key, record);
      }
      return {"script size field", WithScript(package, script.Text())};
    }
  }
}

struct Outcome {
  int code = -1;
  std::string fault;    // empty when every check held
  std::string changed;  // the first change found on the machine, empty when none
};

// The machine as a run may change it: every file (with its contents) and
// folder outside the temporary folder, the registry, and what the shell was
// asked to do that leaves no file behind.
struct MachineState {
  std::map<std::string, std::string> disk;  // relative path -> contents, "/" for a folder
  std::string registry;
};

MachineState Snapshot(kw::fuzz::Machine& m) {
  MachineState state;
  const fs::path root = m.fake.files().Root();
  const std::string temp = m.DiskFolder(kTempFolder);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = fs::relative(it->path(), root, ec).string();
    // Only the drives and shares are the machine; the fake keeps its own
    // files beside them (a staging folder of its cabinet backend).
    const std::string top = path.substr(0, path.find('/'));
    if (top.size() != 1 && top != "unc") {
      it.disable_recursion_pending();
      continue;
    }
    if (kw::fuzz::StartsWith(path, temp)) continue;  // the work folder's place; checked empty apart
    if (it->is_directory(ec)) {
      state.disk[path] = "/";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      state.disk[path] = Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  state.registry = m.fake.registry().Dump();
  return state;
}

// The first difference between two states of the machine, or what the
// journal says the shell did beyond files and registry; empty when none.
std::string FirstChange(kw::fuzz::Machine& m, const MachineState& before, const MachineState& after) {
  for (const auto& [path, contents] : after.disk) {
    const auto it = before.disk.find(path);
    if (it == before.disk.end()) return (contents == "/" ? "folder made: " : "file made: ") + path;
    if (it->second != contents) return "file changed: " + path;
  }
  for (const auto& [path, contents] : before.disk) {
    if (after.disk.count(path) == 0) return "removed: " + path;
  }
  if (before.registry != after.registry) return "registry changed";
  namespace change = kw::fake::change;
  const std::string tempPrefix = kw::ToUpper(std::string(kTempFolder) + "\\");
  for (const kw::fake::ChangeEvent& event : m.fake.journal().Events()) {
    const bool inTemp = kw::ToUpper(event.subject).rfind(tempPrefix, 0) == 0;
    for (const char* kind :
         {change::kComServerRegistered, change::kComServerUnregistered, change::kTypeLibraryRegistered,
          change::kTypeLibraryUnregistered, change::kWallpaperSet, change::kOpened, change::kProgramStarted,
          change::kRestartRequested, change::kFontAdded, change::kAttributesSet}) {
      if (event.kind == kind && !inTemp) return event.kind + ": " + event.subject;
    }
  }
  return "";
}

Outcome RunOnFake(const Bytes& bytes) {
  kw::fuzz::Machine m;
  m.fake.files().PutFile(m.fake.system().modulePath, bytes);
  const fs::path root = m.fake.files().Root();
  const std::set<std::string> before = kw::fuzz::FilesUnder(root);
  const MachineState machineBefore = Snapshot(m);
  Outcome outcome;
  std::optional<int> code;
  try {
    code = kw::StartSetup(m.form);
  } catch (const kw::fake::ProfileReadLimit&) {
    outcome.fault = "more than " + std::to_string(kw::fuzz::kProfileReadBudget) + " profile reads";
    return outcome;
  }
  if (!code) return {-1, "a silent run came back without an exit code", ""};
  outcome.code = *code;
  if (!kw::fuzz::IsDocumentedExitCode(*code)) outcome.fault = "undocumented exit code";
  if (!m.fake.files().List(std::string(kTempFolder) + "\\*.*").empty())
    outcome.fault = "the temporary folder is not empty";
  for (const std::string& file : kw::fuzz::FilesUnder(root)) {
    if (before.count(file) == 0 && !m.InInstallFolders(file))
      outcome.fault = "written outside the installation's folders: " + file;
  }
  outcome.changed = FirstChange(m, machineBefore, Snapshot(m));
  return outcome;
}

// Ends the process when one variant runs longer than kHangGuard, after
// writing it where a fault goes.
class HangGuard {
 public:
  HangGuard() : thread_([this] { Watch(); }) {}
  ~HangGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void Started(int index, const Variant& variant) {
    std::lock_guard lock(mutex_);
    index_ = index;
    variant_ = variant;
    ++generation_;
    changed_.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      const uint64_t generation = generation_;
      if (changed_.wait_for(lock, kHangGuard, [&] { return done_ || generation_ != generation; })) continue;
      if (!variant_) continue;
      const std::string name = "mutation-fault-" + std::to_string(index_) + ".exe";
      std::ofstream(name, std::ios::binary) << variant_->bytes;
      std::printf("variant %d (%s): no end after %lld minutes; written to %s\n", index_, variant_->kind.c_str(),
                  static_cast<long long>(kHangGuard.count()), name.c_str());
      std::fflush(stdout);
      std::_Exit(1);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  uint64_t generation_ = 0;
  int index_ = -1;
  std::optional<Variant> variant_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mutation_run SETUP.EXE [--count N] [--seed S] [--sample DIR --sample-count K]\n");
    return 2;
  }
  int count = 1000;
  unsigned seed = 1;
  std::optional<fs::path> sampleDir;
  int sampleCount = 30;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--count")
      count = std::stoi(argv[i + 1]);
    else if (flag == "--seed")
      seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
    else if (flag == "--sample")
      sampleDir = argv[i + 1];
    else if (flag == "--sample-count")
      sampleCount = std::stoi(argv[i + 1]);
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<Package> package = ReadPackage(sound);
  if (!package) {
    std::fprintf(stderr, "%s is not a sound setup file\n", argv[1]);
    return 2;
  }
  const Outcome baseline = RunOnFake(sound);
  if (baseline.code != 0 || !baseline.fault.empty()) {
    std::fprintf(stderr, "the sound setup file itself ends with %d %s\n", baseline.code, baseline.fault.c_str());
    return 1;
  }
  if (sampleDir) fs::create_directories(*sampleDir);

  std::mt19937 random(seed);
  std::map<std::string, std::map<int, int>> codes;  // kind -> exit code -> variants
  int faults = 0;
  int changedMachine = 0, changedAndInstalled = 0;
  double slowest = 0;
  const int sampleEvery = sampleDir ? std::max(1, count / std::max(1, sampleCount)) : 0;
  HangGuard guard;
  for (int i = 0; i < count; ++i) {
    const Variant variant = Mutate(*package, random);
    guard.Started(i, variant);
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome = RunOnFake(variant.bytes);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ++codes[variant.kind][outcome.code];
    // A variant equal to the sound file (a trailer "moved" to where it was,
    // two flips of one bit) is not damaged: it installs.
    if (variant.bytes != sound && !outcome.changed.empty()) {
      ++changedMachine;
      if (outcome.code == 0) ++changedAndInstalled;
      if (outcome.fault.empty()) outcome.fault = "a damaged setup file changed the machine: " + outcome.changed;
    }
    if (!outcome.fault.empty()) {
      ++faults;
      const std::string name = "mutation-fault-" + std::to_string(i) + ".exe";
      std::ofstream(name, std::ios::binary) << variant.bytes;
      std::printf("variant %d (%s): %s; written to %s\n", i, variant.kind.c_str(), outcome.fault.c_str(), name.c_str());
    }
    if ((i + 1) % 50 == 0) {
      std::fprintf(stderr, "%d variants run, %d changed the machine\n", i + 1, changedMachine);
    }
    if (sampleDir && i % sampleEvery == 0 && i / sampleEvery < sampleCount) {
      char name[64];
      std::snprintf(name, sizeof name, "variant-%04d-code-%d.exe", i, outcome.code);
      std::ofstream(*sampleDir / name, std::ios::binary) << variant.bytes;
    }
  }
  for (const auto& [kind, byCode] : codes) {
    std::printf("%-20s", kind.c_str());
    for (const auto& [code, n] : byCode) std::printf("  code %d: %d", code, n);
    std::printf("\n");
  }
  std::printf("%d variants changed the machine (%d of them ended with code 0)\n", changedMachine, changedAndInstalled);
  std::printf("%d variants, %d faults, slowest %.2f s (for information)\n", count, faults, slowest);
  return faults == 0 ? 0 : 1;
}
