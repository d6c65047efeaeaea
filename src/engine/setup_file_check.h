// The check of a setup file against its integrity block: the configuration
// cabinet before it is unpacked, the payload before the installation run
// makes its first change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/integrity_block.h"
#include "form/form.h"
#include "platform/platform.h"

namespace kw {

// What lies before the configuration cabinet.
struct FoundIntegrityBlock {
  enum class State { Absent, Damaged, Found } state = State::Absent;
  IntegrityBlock block;
  int64_t offset = 0;  // where the block (its filler included) starts
};

// Reads the block that ends where the configuration cabinet begins. Absent:
// no footer there (a file made without it). Damaged: a footer whose block
// does not hold together (its own checksum, its sizes, its place).
FoundIntegrityBlock ReadIntegrityBlock(IReadFile& file, int64_t configOffset);

// Whether the `sum.size` bytes at `offset` have the checksum `sum.checksum`.
bool SliceMatches(IReadFile& file, int64_t offset, const CabinetSum& sum);

// The payload's check: a slice at a time in the background while the wizard
// waits for the user, finished with its progress on the installing page; in
// a silent run on a thread of its own (StartBeside) while the start goes on,
// waited for by the next Step. Damage, or a read that fails, ends the setup
// as a damaged setup file (the log names the cabinet); a sound payload is
// logged with the time its check took.
class PayloadCheck final : public IBackgroundCheck, private IWork {
 public:
  struct Cabinet {
    CabinetSum sum;
    std::string name;  // for the log: "[Files] 3 (<InstallDir>\Tool.exe)"
  };
  PayloadCheck(TForm1& form, std::unique_ptr<IReadFile> file, int64_t start, std::vector<Cabinet> cabinets);
  bool Step() override;
  int Percent() const override;
  // Checks the rest on a thread of its own; Step then waits for it and
  // reports. Nothing else may use the check until then.
  void StartBeside();

 private:
  // Reads the next piece of the current cabinet into the checksum, adding
  // its bytes to `read`, and compares the checksum at the cabinet's end.
  // False when the cabinet cannot be read or is damaged.
  bool CheckPiece(uint64_t& read);
  void Run() override;  // the rest of the check, on the thread beside
  void AddSpentSince(int64_t startedMs);
  void Finished();  // every cabinet sound: logged, the file closed
  [[noreturn]] void Damaged();

  TForm1& form_;
  std::unique_ptr<IReadFile> file_;
  std::vector<Cabinet> cabinets_;
  size_t cabinet_ = 0;  // the one being read
  uint64_t doneInCabinet_ = 0;
  int64_t offset_ = 0;  // of the next byte to read
  uint64_t done_ = 0, total_ = 0;
  int64_t spentMs_ = 0;  // reading and comparing, for the log
  Checksum sum_;         // of the current cabinet so far
  std::vector<char> buffer_;
  std::unique_ptr<ITask> beside_;  // the thread checking, until waited for
};

// Whether the payload's cabinets, as the script places them, make 16 MB or
// more: a silent run then does work on threads beside its start and its file
// stage (StartPayloadCheck, StartProgramsMenuLookUp).
bool LargePayload(const IniDocument& script);

// Starts the payload's check for a setup file that carries the block: ends
// the setup as damaged when the script declares a block that is not there,
// or when the payload cabinets as the script places them (the [Files]
// records with a cabinet, in key order, from EngineSize on) do not fit the
// block. Nothing happens for a file without the block. A silent run checks
// on a thread of its own and calls FinishPayloadCheck before it changes
// anything: before a prerequisite installer, a command or an old version's
// uninstaller runs, and before the file stage.
void StartPayloadCheck(TForm1& form, const FoundIntegrityBlock& found);

// Finishes the check (when there is one and it is not done), showing its
// progress on the installing page and letting the window work; a confirmed
// Cancel ends the setup. A finished check stays with the form.
void FinishPayloadCheck(TForm1& form);

// Before a silent run changes anything (a prerequisite installer, a command,
// an old version's uninstaller): waits for the check that runs beside its
// start, ending the setup when it found damage. In a run with the wizard
// nothing happens: its check goes on while it waits for the user and is
// finished before the file stage.
void FinishSilentPayloadCheck(TForm1& form);

// Every payload cabinet has been read and found sound.
bool PayloadChecked(const TForm1& form);

}  // namespace kw
