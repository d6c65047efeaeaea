#include "engine/file_install.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "form/ask.h"
#include "engine/action_errors.h"
#include "engine/file_compare.h"
#include "engine/path_folders.h"
#include "engine/setup_file_check.h"
#include "engine/uninstall_data.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/records.h"
#include "script/setup_keys.h"
#include "base/text_util.h"
#include "engine/package.h"
#include "form/process_end.h"
#include "platform/stored_names.h"

namespace kw {

namespace {

constexpr const char* kFilesSection = "Files";
constexpr const char* kOthersSection = "Others";
constexpr const char* kCorruptedText = "The setup file is corrupted.";
constexpr const char* kErrorFile = "Error file: ";
constexpr const char* kCabinetWriteMessage = "Error creating file:<#>%s<#><#>Access is denied.";
constexpr int kOverwriteQuestionKey = 12;
constexpr int kExtractErrorKey = 14;
constexpr const char* kExtractErrorMessage = "Error creating file:";
constexpr uint32_t kUnregisterPauseMs = 300;

// Thrown out of the block callback of the slice copy when the user confirmed
// Cancel; caught once the temporary cabinet is closed again.
struct CopyCancelled {};

struct FileRecord {
  std::string destination;
  int32_t size = 0;
  OverwriteMode mode = OverwriteMode::Other;
  bool remove = false;
};

// Closes the setup file and ends the process.
[[noreturn]] void EndFileStage(TForm1& form, FileStage& stage, int exitCode) {
  stage.setupFile.reset();
  EarlyExit(form, exitCode);
}

std::optional<FileRecord> ParseFileRecord(TForm1& form, const std::string& text) {
  const std::vector<std::string> fields = SplitRecord(text, kFilesFieldSeparator);
  if (fields.size() < 4) return std::nullopt;
  const std::optional<int32_t> size = ParseInteger(Trim(fields[1]));
  // A negative cabinet size cannot come from a sound setup file; it would
  // move the payload offset backwards.
  if (!size || *size < 0) return std::nullopt;
  FileRecord record{ExpandPlaceholders(form, fields[0]), *size, ParseOverwriteMode(fields[2]), IsYes(fields[3])};
  // A relative target would be extracted into one folder and checked,
  // deleted and recorded under another name.
  if (!IsFullPath(record.destination)) return std::nullopt;
  return record;
}

// A record the setup file cannot hold.
[[noreturn]] void EndAsDamagedSetup(TForm1& form, FileStage& stage) {
  stage.setupFile.reset();
  DamagedSetupExit(form);
}

// A name that only ever means one file: letters of plain ASCII (whose case
// the hash ignores), digits and a few marks, not ending in a dot or blank
// (the system drops those), no short-name "~", no device name. Any other
// name is always looked up.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != ' ') return false;
  }
  return !IsReservedDeviceName(name);
}

size_t NameKey(const std::string& name) { return std::hash<std::string>{}(ToUpper(name)); }

void SkipRecord(TForm1& form, const FileRecord& record, bool disableItems) {
  form.state.payloadOffset += record.size;
  if (disableItems) DisableOtherItems(form, record.destination);
}

// The Abort/Retry/Ignore box of a failed extraction; shown in silent mode too.
MsgResult AskAfterFailedExtraction(TForm1& form, const std::string& destination) {
  AddLogLine(form, kErrorFile + destination);
  return Ask(form, {.text = MessageText(form, kExtractErrorKey, kExtractErrorMessage, destination),
                    .caption = kSetupCaption,
                    .buttons = MsgButtons::AbortRetryIgnore,
                    .icon = MsgIcon::Error,
                    .defaultButton = 2,
                    .ownedByWindow = true,
                    .silentAnswer = kAskedWhenSilent});
}

// Extracts the record's payload cabinet, read in place from the setup file,
// into `folder`, asking again after a failure.
// False when the user gave the file up (Ignore); Abort ends the process.
// `destinationAbsent`: the destination is known not to be there (before the
// first attempt only).
bool ExtractWithRetry(TForm1& form, FileStage& stage, const FileRecord& record, const std::string& folder,
                      bool replaceDestination, bool destinationAbsent = false) {
  for (;;) {
    bool leftOver = false;  // a file the extraction did not write is there
    if (replaceDestination && !destinationAbsent && form.os.files.FileExists(record.destination)) {
      leftOver = !form.os.files.RemoveFile(record.destination);
    }
    destinationAbsent = false;
    const CabResult result =
        form.os.cabinets.ExtractFrom(*stage.setupFile, form.state.payloadOffset, record.size, folder);
    stage.readyFolder.Note(folder, result);
    if (result.ok) return true;
    // A failed extraction may leave a half-written file behind; nobody would
    // ever remove it, as it is not recorded.
    if (replaceDestination && !leftOver && form.os.files.FileExists(record.destination)) {
      form.os.files.RemoveFile(record.destination);
    }
    const MsgResult answer = AskAfterFailedExtraction(form, record.destination);
    if (answer == MsgResult::Retry) continue;
    if (answer == MsgResult::Ignore) {
      form.state.errorsOccurred = true;
      return false;
    }
    EndFileStage(form, stage, kExitFatalFileError);
  }
}

// Reads the record's slice of the setup file block by block, moving the
// progress bar and letting the window work, before anything of the record
// is changed on disk; a confirmed Cancel ends the process. The extraction
// then reads the cabinet in place (the bytes are in the system's cache by
// then), instead of from a copy in the work folder. A failure is reported
// as that of the temporary cabinet the copy used to go to.
void ReadPayloadSliceWithProgress(TForm1& form, FileStage& stage, int index, const FileRecord& record) {
  SetupState& s = form.state;
  const std::string cabinet = s.workDir + "\\" + kPayloadCabinetName;
  const int count = stage.filesCount;
  bool copied = false;
  try {
    copied = stage.setupFile && stage.setupFile->Seek(s.payloadOffset) &&
             ReadPayloadSlice(*stage.setupFile, record.size, [&](int64_t done) {
               form.ProgressBar1.SetPosition(PayloadProgress(index, count, done, record.size));
               form.os.dialogs.ProcessMessages();
               if (s.aborted) throw CopyCancelled{};
             });
  } catch (const CopyCancelled&) {
    EndFileStage(form, stage, kExitCancelled);
  }
  if (!copied) {
    AddLogLine(form, kErrorFile + cabinet);
    ShowSetupError(form, FormatText(kCabinetWriteMessage, cabinet));
    EndFileStage(form, stage, kExitFatalFileError);
  }
  form.os.dialogs.ProcessMessages();
}

}  // namespace

OverwriteMode ParseOverwriteMode(const std::string& field) {
  const std::string mode = ToUpper(field);
  if (mode == "OVERWRITE") return OverwriteMode::Overwrite;
  if (mode == "SKIP") return OverwriteMode::Skip;
  if (mode == "ASK") return OverwriteMode::Ask;
  if (mode == "OVERWRITE ONLY IF NEWER") return OverwriteMode::IfNewer;
  return OverwriteMode::Other;
}

ExistingFile DecideExistingFile(OverwriteMode mode, AnswerForAll forAll, bool silent) {
  if (mode == OverwriteMode::Ask && silent) mode = OverwriteMode::Overwrite;
  if (mode == OverwriteMode::Skip || forAll == AnswerForAll::SkipAll) return ExistingFile::Keep;
  if (mode == OverwriteMode::Overwrite || forAll == AnswerForAll::OverwriteAll) return ExistingFile::Replace;
  if (mode == OverwriteMode::Ask) return ExistingFile::Ask;
  return mode == OverwriteMode::IfNewer ? ExistingFile::IfNewer : ExistingFile::ExtractOver;
}

std::optional<ExistingFile> DecideByAnswer(OverwriteAnswer answer, AnswerForAll& forAll) {
  switch (answer) {
    case OverwriteAnswer::Yes:
      return ExistingFile::Replace;
    case OverwriteAnswer::No:
      return ExistingFile::Keep;
    case OverwriteAnswer::NoToAll:
      forAll = AnswerForAll::SkipAll;
      return ExistingFile::Keep;
    case OverwriteAnswer::YesToAll:
      forAll = AnswerForAll::OverwriteAll;
      return ExistingFile::Replace;
    case OverwriteAnswer::Closed:
      break;
  }
  return std::nullopt;
}

void DamagedSetupExit(TForm1& form) {
  Ask(form, {.text = kCorruptedText, .icon = MsgIcon::Error, .ownedByWindow = true});
  EarlyExit(form, kExitCorruptSetup);
}

bool ReadyFolder::Holds(const std::string& folder) const { return EqualsNoCase(folder, path_); }

void ReadyFolder::Enter(const std::string& folder, bool made) {
  path_ = folder;
  madeByStage_ = made;
  namesWritten_.clear();
}

bool ReadyFolder::KnowsMissing(const std::string& folder, const std::string& name) const {
  return madeByStage_ && Holds(folder) && IsPlainName(name) && !namesWritten_.contains(NameKey(name));
}

void ReadyFolder::Note(const std::string& folder, const CabResult& result) {
  if (!madeByStage_ || !Holds(folder)) return;
  for (const std::string& stored : result.written) {
    const std::string first = stored.substr(0, stored.find('\\'));
    if (!IsPlainName(first)) madeByStage_ = false;
    namesWritten_.insert(NameKey(first));
  }
  if (!result.ok) madeByStage_ = false;
}

int PayloadProgress(int index, int count, int64_t copied, int64_t size) {
  if (count <= 0) return 0;
  const double whole = std::nearbyint(index * 100.0 / count);
  const double step = std::nearbyint(100.0 / count);
  const double part = std::nearbyint(static_cast<double>(copied) * step / (static_cast<double>(size) + 1.0));
  return static_cast<int>(whole + part);
}

void DisableOtherItems(TForm1& form, const std::string& path) {
  if (path.empty()) return;
  const IniDocument& script = form.state.setupScript;
  const std::string upperPath = ToUpper(path);
  for (const std::string& key : script.ReadKeys(kOthersSection)) {
    const std::string item = ToUpper(ExpandPlaceholders(form, script.ReadString(kOthersSection, key)));
    if (item.find(upperPath) != std::string::npos) script.WriteString(kOthersSection, key, "");
  }
}

void UnregisterComServer(TForm1& form, const std::string& path) { form.os.shell.UnregisterComServer(path); }

void InstallFileRecord(TForm1& form, FileStage& stage, int index) {
  SetupState& s = form.state;
  IFileSystem& fs = form.os.files;
  const std::string text = s.setupScript.ReadString(kFilesSection, std::to_string(index));
  if (text.empty()) return;

  const std::optional<FileRecord> parsed = ParseFileRecord(form, text);
  if (!parsed) EndAsDamagedSetup(form, stage);
  const FileRecord& record = *parsed;
  const std::string& destination = record.destination;
  form.LFile.SetText(ShortenPath(destination));

  // The overwrite decision for a destination that is already there. A
  // destination that is not there is not looked up again for this record:
  // each look-up of a missing name scans its whole folder under Wine.
  const std::string folder = FolderOf(destination);
  const bool absent = stage.readyFolder.KnowsMissing(folder, FileNameOf(destination)) || !fs.FileExists(destination);
  std::optional<ExistingFile> existing;  // none: nothing there
  if (!absent) {
    existing = DecideExistingFile(record.mode, stage.answerForAll, s.silentSetup);
    if (existing == ExistingFile::Ask) {
      const std::string question = FormatText(LanguageText(form, "Messages", kOverwriteQuestionKey), destination);
      existing = DecideByAnswer(form.os.dialogs.AskOverwrite(question), stage.answerForAll);
      if (!existing) {
        // Closing the question is a request to close the window: the
        // wizard's close query decides (a confirmed cancel sets aborted).
        if (form.closeQuery) form.closeQuery();
        if (s.aborted) EndFileStage(form, stage, kExitCancelled);
        SkipRecord(form, record, false);
        return;
      }
    }
    if (existing == ExistingFile::Keep) {
      SkipRecord(form, record, true);
      return;
    }
    if (existing == ExistingFile::Replace) fs.RemoveFile(destination);
  }

  if (!stage.readyFolder.Holds(folder)) {
    bool made = false;
    if (!CreatePathFolders(form, destination, record.remove, &made)) EndFileStage(form, stage, kExitFatalFileError);
    stage.readyFolder.Enter(folder, made);
  }

  // The uninstaller comes from the configuration cabinet at the end of the run.
  if (ToUpper(text).find(kUninstallerRecordTarget) != std::string::npos && record.size == 0) return;

  // A cabinet that would reach past the end of the setup file cannot be there.
  if (stage.setupFileSize && (s.payloadOffset < 0 || s.payloadOffset + record.size > *stage.setupFileSize)) {
    EndAsDamagedSetup(form, stage);
  }
  // A silent run has read every payload cabinet for its check already, and
  // nobody sees the progress of the pass or can cancel it: the extraction
  // reads the cabinet in place, from the system's cache.
  if (!s.silentSetup || !PayloadChecked(form)) ReadPayloadSliceWithProgress(form, stage, index, record);

  if (existing == ExistingFile::IfNewer && fs.FileExists(destination)) {
    const std::string compareFolder = s.workDir + "\\" + kCompareFolderName;
    if (!fs.FolderExists(compareFolder)) fs.MakeFolder(compareFolder);
    if (!ExtractWithRetry(form, stage, record, compareFolder, false)) {
      SkipRecord(form, record, true);
      return;
    }
    const std::string candidate = compareFolder + "\\" + FileNameOf(destination);
    if (!IsNewerFile(form, candidate, destination)) {
      fs.RemoveFile(candidate);
      SkipRecord(form, record, true);
      return;
    }
    fs.RemoveFile(destination);
  }

  if (!absent && fs.FileExists(destination)) {
    const std::string extension = ToUpper(FileExtensionOf(destination));
    if (extension == ".DLL" || extension == ".OCX") {
      UnregisterComServer(form, destination);
      form.os.system.SleepMs(kUnregisterPauseMs);
      form.os.dialogs.ProcessMessages();
    }
  }

  if (!ExtractWithRetry(form, stage, record, folder, true, absent)) {
    SkipRecord(form, record, true);
    return;
  }
  s.payloadOffset += record.size;
  if (s.uninstall && record.remove) AppendUninstallLine(form, CountedSection::Files, destination);
  form.os.dialogs.ProcessMessages();
}

}  // namespace kw
