#include "engine/setup_file_check.h"

#include <algorithm>
#include <utility>

#include "base/text_util.h"
#include "engine/file_install.h"
#include "form/process_end.h"
#include "script/language.h"
#include "script/records.h"
#include "script/setup_keys.h"

namespace kw {

namespace {

constexpr size_t kReadPiece = 64 * 1024;
// The payload's check reads larger pieces: under Wine a 200 MB payload took
// 22 ms in 64 KB pieces and 15 ms in 256 KB ones (the hash still finds each
// piece in the processor's cache).
constexpr size_t kCheckPiece = 256 * 1024;
// One slice of the background check: short enough that the window answers
// at once, long enough that the check is not all overhead.
constexpr uint64_t kSliceBytes = 1024 * 1024;
// A silent run with a payload this large does work on threads of its own:
// its check beside the rest of its start (starting the thread took 1-2 ms
// under Wine; the check of 16 MB takes about 3), the shell's first look-up
// beside its file stage. Smaller ones do it in turn: their start and file
// stage are too short to hide a thread's start and share the processor.
constexpr int64_t kBesideBytes = 16 * 1024 * 1024;
constexpr const char* kErrorChecksum = "Error checksum: ";
constexpr const char* kFilesSection = "Files";
constexpr const char* kInstallSection = "Install";
constexpr int kTaskChecking = 11;
constexpr const char* kTaskCheckingText = "Checking the setup file...";

constexpr const char* kCheckedText = "Setup file checked: ";

// Milliseconds since midnight: the time a slice of the check took, for the
// log (a check that spans midnight is counted from it).
int64_t MsOfDay(const LocalDateTime& t) { return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond; }

[[noreturn]] void EndAsDamaged(TForm1& form, const std::string& what) {
  AddLogLine(form, kErrorChecksum + what);
  DamagedSetupExit(form);
}

}  // namespace

FoundIntegrityBlock ReadIntegrityBlock(IReadFile& file, int64_t configOffset) {
  using State = FoundIntegrityBlock::State;
  FoundIntegrityBlock found;
  char footer[kIntegrityFooterSize];
  if (configOffset < kIntegrityFooterSize || !file.Seek(configOffset - kIntegrityFooterSize) ||
      file.Read(footer, sizeof footer) != sizeof footer ||
      std::memcmp(footer, kIntegrityMagic, sizeof kIntegrityMagic) != 0) {
    return found;
  }
  found.state = State::Damaged;
  const std::optional<IntegrityFooter> parsed = ParseIntegrityFooter(footer);
  if (!parsed || parsed->blockSize > configOffset) return found;
  std::string bytes(static_cast<size_t>(parsed->blockSize), '\0');
  found.offset = configOffset - parsed->blockSize;
  if (!file.Seek(found.offset) || file.Read(bytes.data(), bytes.size()) != bytes.size()) return found;
  std::optional<IntegrityBlock> block = DecodeIntegrityBlock(bytes);
  if (!block) return found;
  found.block = std::move(*block);
  found.state = State::Found;
  return found;
}

bool SliceMatches(IReadFile& file, int64_t offset, const CabinetSum& sum) {
  if (!file.Seek(offset)) return false;
  Checksum checksum;
  std::vector<char> buffer(kReadPiece);
  for (uint64_t left = sum.size; left > 0;) {
    const std::optional<size_t> got =
        file.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kReadPiece)));
    if (!got || *got == 0) return false;
    checksum.Add(buffer.data(), *got);
    left -= *got;
  }
  return checksum.Value() == sum.checksum;
}

PayloadCheck::PayloadCheck(TForm1& form, std::unique_ptr<IReadFile> file, int64_t start, std::vector<Cabinet> cabinets)
    : form_(form), file_(std::move(file)), cabinets_(std::move(cabinets)), offset_(start) {
  for (const Cabinet& cabinet : cabinets_) total_ += cabinet.sum.size;
}

bool PayloadCheck::CheckPiece(uint64_t& read) {
  const CabinetSum& expected = cabinets_[cabinet_].sum;
  const uint64_t want = std::min<uint64_t>(expected.size - doneInCabinet_, kCheckPiece);
  if (want > 0) {
    if (!file_->Seek(offset_)) return false;
    const std::optional<size_t> got = file_->Read(buffer_.data(), static_cast<size_t>(want));
    if (!got || *got == 0) return false;
    sum_.Add(buffer_.data(), *got);
    doneInCabinet_ += *got, done_ += *got, read += *got;
    offset_ += static_cast<int64_t>(*got);
  }
  if (doneInCabinet_ < expected.size) return true;
  if (sum_.Value() != expected.checksum) return false;
  sum_.Reset();
  doneInCabinet_ = 0;
  ++cabinet_;
  return true;
}

void PayloadCheck::AddSpentSince(int64_t startedMs) {
  const int64_t spent = MsOfDay(form_.os.system.Now()) - startedMs;
  spentMs_ += spent >= 0 ? spent : spent + 86400000;
}

bool PayloadCheck::Step() {
  if (beside_) {
    beside_->Wait();
    beside_.reset();
    if (cabinet_ < cabinets_.size()) Damaged();
    Finished();
    return false;
  }
  if (cabinet_ >= cabinets_.size()) return false;
  if (buffer_.empty()) buffer_.resize(kCheckPiece);
  const int64_t started = MsOfDay(form_.os.system.Now());
  for (uint64_t slice = 0; slice < kSliceBytes && cabinet_ < cabinets_.size();) {
    if (!CheckPiece(slice)) Damaged();
  }
  AddSpentSince(started);
  if (cabinet_ < cabinets_.size()) return true;
  Finished();
  return false;
}

void PayloadCheck::StartBeside() {
  if (beside_ || cabinet_ >= cabinets_.size()) return;
  if (buffer_.empty()) buffer_.resize(kCheckPiece);
  beside_ = form_.os.system.RunBeside(*this);
}

// The thread uses the check's own file, buffer and counters, and the clock;
// a damaged cabinet stops it there, to be reported by Step.
void PayloadCheck::Run() {
  const int64_t started = MsOfDay(form_.os.system.Now());
  for (uint64_t read = 0; cabinet_ < cabinets_.size() && CheckPiece(read);) {
  }
  AddSpentSince(started);
}

void PayloadCheck::Finished() {
  file_.reset();
  buffer_ = {};
  AddLogLine(form_, kCheckedText + std::to_string(cabinets_.size()) + " payload cabinets, " + std::to_string(total_) +
                        " bytes, " + std::to_string(spentMs_) + " ms");
}

int PayloadCheck::Percent() const {
  if (beside_) return 0;  // its counters belong to the thread until it is waited for
  return total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
}

void PayloadCheck::Damaged() {
  file_.reset();
  EndAsDamaged(form_, "payload cabinet of " + cabinets_[cabinet_].name);
}

// Calls `cabinet(key, target, size)` for each cabinet where the file stage
// will look for it: the records it reads whole (four fields, a size), in key
// order; stops when `cabinet` returns false.
namespace {
template <typename Fn>
void ForEachScriptCabinet(const IniDocument& script, Fn cabinet) {
  const int records = FilesRecordCount(script);
  for (int key = 0; key < records; ++key) {
    const std::string record = script.ReadString(kFilesSection, std::to_string(key));
    const std::vector<std::string> fields = SplitRecord(record, kFilesFieldSeparator);
    if (fields.size() < 4) continue;
    const int32_t size = ParseInteger(Trim(fields[1])).value_or(0);
    if (size > 0 && !cabinet(key, fields[0], static_cast<uint64_t>(size))) return;
  }
}
}  // namespace

bool LargePayload(const IniDocument& script) {
  uint64_t bytes = 0;
  ForEachScriptCabinet(script, [&bytes](int, const std::string&, uint64_t size) {
    bytes += size;
    return bytes < static_cast<uint64_t>(kBesideBytes);  // enough seen
  });
  return bytes >= static_cast<uint64_t>(kBesideBytes);
}

void StartPayloadCheck(TForm1& form, const FoundIntegrityBlock& found) {
  const IniDocument& script = form.state.setupScript;
  if (found.state != FoundIntegrityBlock::State::Found) {
    if (ReadSetup(script, setup_key::Checksums)) EndAsDamaged(form, "the integrity block is missing");
    return;
  }
  std::vector<PayloadCheck::Cabinet> cabinets;  // no checksums yet
  ForEachScriptCabinet(script, [&cabinets](int key, const std::string& target, uint64_t size) {
    cabinets.push_back({{size, 0}, "[Files] " + std::to_string(key) + " (" + target + ")"});
    return true;
  });
  const int64_t start = ReadSetup(script, setup_key::EngineSize);
  int64_t end = start;
  bool fits = start > 0 && cabinets.size() == found.block.payload.size();
  for (size_t i = 0; fits && i < cabinets.size(); ++i) {
    fits = cabinets[i].sum.size == found.block.payload[i].size;
    cabinets[i].sum.checksum = found.block.payload[i].checksum;
    end += static_cast<int64_t>(cabinets[i].sum.size);
  }
  if (!fits || end > found.offset) EndAsDamaged(form, "the integrity block does not fit the setup file");
  std::unique_ptr<IReadFile> file = form.os.files.OpenRead(form.os.system.ModulePath());
  if (!file) EndAsDamaged(form, "the setup file does not open");
  auto check = std::make_shared<PayloadCheck>(form, std::move(file), start, std::move(cabinets));
  // A silent run goes on with its start while a thread checks a payload
  // large enough to pay for the thread; the wizard checks while it waits for
  // the user.
  if (form.state.silentSetup && end - start >= kBesideBytes) check->StartBeside();
  form.state.payloadCheck = std::move(check);
}

void FinishPayloadCheck(TForm1& form) {
  const std::shared_ptr<IBackgroundCheck> check = form.state.payloadCheck;
  if (!check || PayloadChecked(form)) return;
  form.LTask.SetText(LanguageText(form, kInstallSection, kTaskChecking, kTaskCheckingText));
  while (check->Step()) {
    form.ProgressBar1.SetPosition(check->Percent());
    form.os.dialogs.ProcessMessages();
    if (form.state.aborted) EarlyExit(form, kExitCancelled);
  }
  form.ProgressBar1.SetPosition(0);
}

void FinishSilentPayloadCheck(TForm1& form) {
  if (form.state.silentSetup) FinishPayloadCheck(form);
}

bool PayloadChecked(const TForm1& form) { return form.state.payloadCheck && form.state.payloadCheck->Percent() == 100; }

}  // namespace kw
