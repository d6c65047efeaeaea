/*
 * Builds a setup file in one forward pass into a byte sink. The order is the engine bytes, one
 * cabinet per payload file in [Files] key order, an integrity block, the configuration cabinet led
 * by the finished script, and a trailer holding that cabinet's size. BuildPackage checks the
 * script layout, the payload keys and their records before writing anything. WriteCabinets then
 * compresses the payload on several threads but hands whole cabinets to the sink in key order.
 * Their sizes fill the records' size fields, and after that the [Setup] totals are written into
 * the script. The in-memory overload sends the same bytes to a sink that appends them to a vector.
 */
#include "mksetup/package_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "mksetup/script_text.h"
#include "platform/ini_document.h"
#include "base/text_util.h"
#include "engine/integrity_block.h"
#include "engine/package.h"
#include "script/setup_keys.h"

namespace kw::pack {

namespace {

constexpr const char* kScriptName = "kwsetup.ini";
constexpr const char* kUninstallerName = "KWUninstall.exe";
constexpr const char* kUpdaterName = "KWUpdater.exe";

// A null error pointer drops the text, but the caller still reports failure.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// At most nine digits keeps std::stoi clear of overflow: 999999999 plus one still fits an int.
bool IsDecimalKey(const std::string& key) {
  return !key.empty() && key.size() < 10 &&
         std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Names are compared upper-cased, so letter case never matters, and the first match in the list
// wins.
const CabEntry* FindConfigFile(const std::vector<CabEntry>& files, const std::string& name) {
  for (const CabEntry& entry : files) {
    if (ToUpper(entry.storedName) == ToUpper(name)) return &entry;
  }
  return nullptr;
}

// Only an integer other than zero counts as set; a missing key or a value that does not parse as
// an integer counts as off.
bool ScriptFlag(const ScriptText& script, const char* key) {
  const std::optional<std::string> value = script.Value("Setup", key);
  const std::optional<int32_t> number = value ? ParseInteger(*value) : std::nullopt;
  return number && *number != 0;
}

// One cabinet per payload file. Their pieces (see CabinetJob) are made by as
// many threads as there are cores, in order, so that the last large file is
// shared too; each cabinet goes to `sink` as soon as it and those before it
// are done, and is let go. Its checksum lands in `sums`. False (with
// `error`) when a file makes no cabinet or the sink fails.
bool WriteCabinets(const std::vector<const PayloadFile*>& payload, const Compression& compression,
                   const std::function<void(size_t, int64_t)>& progress, const ByteSink& sink,
                   std::vector<CabinetSum>& sums, std::string* error) {
  std::vector<CabinetJob> jobs;
  jobs.reserve(payload.size());
  struct Piece {
    size_t job, piece;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < payload.size(); ++i) {
    // Each job packs a single entry. A problem it reports ends the run before any thread starts or
    // any cabinet byte is written.
    jobs.emplace_back(std::span<const CabEntry>(&payload[i]->entry, 1), compression);
    if (jobs.back().problem()) {
      SetError(error, payload[i]->entry.storedName + ": " + *jobs.back().problem());
      return false;
    }
    // Pieces are listed file by file, so threads take them from the front and the earliest
    // cabinets tend to finish first.
    for (size_t p = 0; p < jobs.back().pieces(); ++p) pieces.push_back({i, p});
  }

  std::vector<size_t> piecesLeft(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) piecesLeft[i] = jobs[i].pieces();
  sums.assign(jobs.size(), {});
  // Each thread takes the next index from this counter, so every piece is made by exactly one
  // thread.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex doneLock;
  size_t filesDone = 0, written = 0;
  int64_t bytesDone = 0;
  // Make runs without the lock; everything after it runs under doneLock. That covers the counters,
  // the progress callback and the writing of every finished cabinet in job order. Example: if job
  // 1 completes before job 0, nothing is written until job 0's last piece is done, and then both
  // go out under that same lock.
  auto work = [&] {
    for (size_t i = next++; i < pieces.size() && !failed; i = next++) {
      CabinetJob& job = jobs[pieces[i].job];
      job.Make(pieces[i].piece);
      const std::lock_guard<std::mutex> hold(doneLock);
      bytesDone += static_cast<int64_t>(job.PieceBytes(pieces[i].piece));
      if (--piecesLeft[pieces[i].job] == 0) ++filesDone;
      if (progress) progress(filesDone, bytesDone);
      // written only moves past cabinets whose pieces are all made, so the sink sees whole
      // cabinets in key order whichever thread made them.
      for (; written < jobs.size() && piecesLeft[written] == 0 && !failed; ++written) {
        Checksum checksum;
        const uint64_t cabinetSize = jobs[written].size();
        const bool ok = jobs[written].WriteTo([&](const uint8_t* data, size_t size) {
          checksum.Add(data, size);
          return sink(data, size);
        });
        // The checksum covers exactly the bytes passed to the sink. The size comes from the job,
        // not from counting those bytes.
        sums[written] = {cabinetSize, checksum.Value()};
        // A failing sink stops this loop and makes every thread stop taking pieces; pieces already
        // inside Make still run to their end.
        if (!ok) failed = true;
      }
    }
  };
  // hardware_concurrency may report 0, hence the max with 1. There are never more threads than
  // pieces, and with no pieces the loop in work ends at once.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), pieces.size());
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  // The calling thread works too, so a single thread means no helper is started.
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failed) SetError(error, "cannot write the setup file");
  return !failed;
}

}  // namespace

// Zero-padded to ten digits: a 5120-byte configuration cabinet gives ZYX0000005120, thirteen
// characters.
std::string MakeTrailer(int64_t configSize) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(configSize));
  return std::string("ZYX") + digits;
}

// Collects the streamed bytes in memory; on failure the partial bytes are dropped with the local
// vector.
std::optional<BuiltPackage> BuildPackage(const PackageInput& input, std::string* error) {
  std::vector<uint8_t> bytes;
  std::optional<BuiltPackage> built = BuildPackage(
      input,
      [&](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
      },
      error);
  if (built) built->bytes = std::move(bytes);
  return built;
}

std::optional<BuiltPackage> BuildPackage(const PackageInput& input, const ByteSink& sink, std::string* error) {
  ScriptText script(input.script);
  // The layout is checked first, so a bad script fails before the payload is even sorted.
  if (const std::optional<std::string> problem = ScriptLayoutProblem(script)) {
    SetError(error, "kwsetup.ini: " + *problem);
    return std::nullopt;
  }
  // An engine must fit a signed 32-bit size; a larger one is refused before anything is written.
  if (input.engine.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    SetError(error, "the engine is larger than 2 GB");
    return std::nullopt;
  }

  // Payload cabinets in [Files] key order; a key has at most one file.
  std::vector<const PayloadFile*> payload;
  for (const PayloadFile& file : input.payload) payload.push_back(&file);
  // Sorting puts equal keys side by side, which the duplicate check below relies on; stability
  // keeps the result the same from run to run.
  std::stable_sort(payload.begin(), payload.end(),
                   [](const PayloadFile* a, const PayloadFile* b) { return a->filesKey < b->filesKey; });
  for (size_t i = 1; i < payload.size(); ++i) {
    if (payload[i]->filesKey == payload[i - 1]->filesKey) {
      SetError(error, "[Files] " + std::to_string(payload[i]->filesKey) + " has more than one payload file");
      return std::nullopt;
    }
  }
  // Every payload file's record, checked before anything is written.
  std::vector<std::vector<std::string>> records;
  for (const PayloadFile* file : payload) {
    const std::string key = std::to_string(file->filesKey);
    const std::optional<std::string> record = script.Value("Files", key);
    // An empty record counts as missing.
    if (!record || record->empty()) {
      SetError(error, "payload file " + file->entry.storedName + " has no [Files] " + key + " record");
      return std::nullopt;
    }
    records.push_back(SplitFields(*record));
    // Field 1 is overwritten with the cabinet size later. It is checked now because after the
    // payload has been written the run can no longer fail cleanly.
    if (records.back().size() < 2) {
      SetError(error, "[Files] " + key + " has no size field");
      return std::nullopt;
    }
  }

  BuiltPackage built;
  IntegrityBlock sums;
  int64_t written = 0;
  // Every byte passes through here, so written is the current offset in the setup file.
  const ByteSink count = [&](const uint8_t* data, size_t size) {
    written += static_cast<int64_t>(size);
    return sink(data, size);
  };
  // A failed engine write short-circuits, so no cabinet is made.
  if (!count(input.engine.data(), input.engine.size()) ||
      !WriteCabinets(payload, input.compression, input.progress, count, sums.payload, error)) {
    // WriteCabinets sets its own message. A failed engine write sets none, so a generic one fills
    // an empty error.
    if (error && error->empty()) *error = "cannot write the setup file";
    return std::nullopt;
  }

  int64_t filesSize = 0;
  for (size_t i = 0; i < payload.size(); ++i) {
    // The size field becomes the compressed cabinet size, while FilesSize adds up the uncompressed
    // file sizes.
    records[i][1] = std::to_string(sums.payload[i].size);
    script.SetValue("Files", std::to_string(payload[i]->filesKey), JoinFields(records[i]));
    filesSize += static_cast<int64_t>(payload[i]->entry.data.size());
  }
  // What the installation copies from the configuration cabinet counts too.
  if (ScriptFlag(script, "Uninstall")) {
    if (const CabEntry* uninstaller = FindConfigFile(input.configFiles, kUninstallerName)) {
      filesSize += static_cast<int64_t>(uninstaller->data.size());
    }
  }
  if (ScriptFlag(script, "Updater")) {
    if (const CabEntry* updater = FindConfigFile(input.configFiles, kUpdaterName)) {
      filesSize += static_cast<int64_t>(updater->data.size());
    }
  }

  // FilesCount is the highest numeric key plus one, not the number of records: keys 0, 1 and 5
  // give 6, and keys that are not decimal are ignored.
  int filesCount = 0;
  for (const std::string& key : script.Keys("Files")) {
    if (IsDecimalKey(key)) filesCount = std::max(filesCount, std::stoi(key) + 1);
  }
  script.SetValue("Setup", "EngineSize", std::to_string(input.engine.size()));
  script.SetValue("Setup", "FilesCount", std::to_string(filesCount));
  script.SetValue("Setup", "FilesSize", std::to_string(filesSize));
  script.SetValue("Setup", setup_key::Checksums.name, "1");
  built.script = script.Text();

  // The configuration cabinet: the finished script first, then the rest. An
  // entry named kwsetup.ini among the configuration files only lends its date
  // and attributes to the finished script.
  std::vector<CabEntry> config;
  CabEntry scriptEntry;
  // Only the date and attributes of a given kwsetup.ini are kept; its name and data are replaced.
  if (const CabEntry* given = FindConfigFile(input.configFiles, kScriptName)) scriptEntry = *given;
  scriptEntry.storedName = kScriptName;
  scriptEntry.data.assign(built.script.begin(), built.script.end());
  config.push_back(std::move(scriptEntry));
  std::set<std::string> names = {ToUpper(kScriptName)};
  for (const CabEntry& entry : input.configFiles) {
    if (ToUpper(entry.storedName) == ToUpper(kScriptName)) continue;
    // Names clash regardless of case, so font.ini and FONT.INI are refused together. A second
    // kwsetup.ini is skipped by the line above instead of being refused.
    if (!names.insert(ToUpper(entry.storedName)).second) {
      SetError(error, "configuration file " + entry.storedName + " is given twice");
      return std::nullopt;
    }
    config.push_back(entry);
  }
  // The configuration cabinet is built whole in memory because its size decides the filler and the
  // trailer.
  const std::optional<std::vector<uint8_t>> configCabinet = WriteCabinet(config, input.compression, error);
  if (!configCabinet) return std::nullopt;

  // The integrity block goes right before the configuration cabinet. The
  // trailer must lie at or above the search floor: for a small engine the
  // gap is zero filler at the block's start, which its checksum covers.
  sums.config = {configCabinet->size(), ChecksumOf(configCabinet->data(), configCabinet->size())};
  // The first encoding, without filler, serves only to learn the block's size. For example, with a
  // floor of 400000 and a trailer that would land at 305100, the filler is 94900 bytes.
  const size_t blockSize = EncodeIntegrityBlock(sums).size();
  const int64_t trailerAt = written + static_cast<int64_t>(blockSize + configCabinet->size());
  const size_t filler = trailerAt < kTrailerSearchFloor ? static_cast<size_t>(kTrailerSearchFloor - trailerAt) : 0;
  const std::string block = EncodeIntegrityBlock(sums, filler);
  const std::string trailer = MakeTrailer(static_cast<int64_t>(configCabinet->size()));
  built.integrityOffset = written;
  built.configOffset = written + static_cast<int64_t>(block.size());
  built.configSize = static_cast<int64_t>(configCabinet->size());
  // Counted from the file's start: engine, cabinets, block with filler, configuration cabinet and
  // trailer.
  built.size = built.configOffset + built.configSize + static_cast<int64_t>(trailer.size());
  // The three tails go out in this order, and any failed write gives the one message below.
  if (!count(reinterpret_cast<const uint8_t*>(block.data()), block.size()) ||
      !count(configCabinet->data(), configCabinet->size()) ||
      !count(reinterpret_cast<const uint8_t*>(trailer.data()), trailer.size())) {
    SetError(error, "cannot write the setup file");
    return std::nullopt;
  }
  return built;
}

}  // namespace kw::pack
