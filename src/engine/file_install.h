// The file stage: one [Files] record at a time, from the payload cabinet in
// the setup file to the installed file, under the record's overwrite rule.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "form/form.h"

namespace kw {

inline constexpr const char* kPayloadCabinetName = "kwfile.cab";

// Set by the two to-All buttons of the overwrite question; lasts for the stage.
enum class AnswerForAll { None, OverwriteAll, SkipAll };

// A [Files] record's rule for a destination that is already there:
// "OVERWRITE", "SKIP", "ASK", "OVERWRITE ONLY IF NEWER" in any letter case;
// any other text is Other.
enum class OverwriteMode { Overwrite, Skip, Ask, IfNewer, Other };
OverwriteMode ParseOverwriteMode(const std::string& field);

// What becomes of a destination that is already there.
enum class ExistingFile {
  Replace,      // removed, then extracted
  Keep,         // the record is skipped
  Ask,          // the overwrite question decides
  IfNewer,      // replaced only by a newer file
  ExtractOver,  // extracted over it
};

// The decision before any question: a to-All answer of the stage rules over
// every mode but SKIP and OVERWRITE ("No to All" over those too), and a silent
// setup overwrites where it would ask.
ExistingFile DecideExistingFile(OverwriteMode mode, AnswerForAll forAll, bool silent);

// The decision the user's answer makes; a to-All answer also sets `forAll`
// for the rest of the stage. nullopt when the question was closed.
std::optional<ExistingFile> DecideByAnswer(OverwriteAnswer answer, AnswerForAll& forAll);

// The folder whose path the file stage last made or found complete: records
// that follow in the same folder do not look it up again. When the stage
// made it itself, it holds nothing but what the stage's extractions wrote
// into it since: a plain name none of them wrote is known to be missing
// without asking the system (under Wine, each look-up of a missing name
// scans the whole folder). The names written are kept as hashes of their
// upper case; a name whose hash is there is looked up.
class ReadyFolder {
 public:
  bool Holds(const std::string& folder) const;
  // Makes `folder` the ready folder; `made`: the stage has just made it.
  void Enter(const std::string& folder, bool made);
  // True when `name` in `folder` is known to be missing without a look-up.
  bool KnowsMissing(const std::string& folder, const std::string& name) const;
  // Takes note of what an extraction into `folder` wrote there. After a
  // failure, or a name that is not plain, the folder is looked up again.
  void Note(const std::string& folder, const CabResult& result);

 private:
  std::string path_;
  bool madeByStage_ = false;
  std::unordered_set<size_t> namesWritten_;
};

// What the file stage keeps from one record to the next.
struct FileStage {
  std::unique_ptr<IReadFile> setupFile;  // the running program's own file; null when it did not open
  AnswerForAll answerForAll = AnswerForAll::None;
  std::optional<int64_t> setupFileSize;  // nullopt when unknown
  int filesCount = 0;                    // [Setup] FilesCount, read once for the stage: the records and the progress
  ReadyFolder readyFolder;
};

// A damaged setup file found after start-up: the fixed message (not in
// silent mode), then the exit of a damaged setup.
[[noreturn]] void DamagedSetupExit(TForm1& form);

// Processes [Files] record `index`. Returns when the file is installed,
// skipped or given up; ends the process (EarlyExit) on a fatal error.
void InstallFileRecord(TForm1& form, FileStage& stage, int index);

// Empties the [Others] records of the script that name `path`, so that the
// install-item stage leaves a file alone that was not installed.
void DisableOtherItems(TForm1& form, const std::string& path);

// Unregisters a COM server before it is replaced; every failure is ignored.
void UnregisterComServer(TForm1& form, const std::string& path);

// Position of the progress bar while record `index` of `count` is copied:
// round(index * 100 / count) + round(copied * round(100 / count) / (size + 1)),
// every rounding to the even neighbour on a half.
int PayloadProgress(int index, int count, int64_t copied, int64_t size);

}  // namespace kw
