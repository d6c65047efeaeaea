#include "form/process_end.h"

#include "base/text_util.h"
#include "form/ask.h"

namespace kw {

namespace {
constexpr const char* kCorruptSetupText = "The setup file is corrupt.\r\n\r\nError code: ";
constexpr const char* kCorruptSetupCaption = "Error";

std::string SetupLogPath(TForm1& form) {
  return WithoutTrailingBackslash(form.os.system.TempPath()) + "\\" + kSetupLogName;
}

// Empties and removes a folder of the work folder's tree: its files, its
// folders (the comparison folder, or folders of the configuration cabinet's
// stored names), then the folder itself. A link is removed as a link and
// never entered. What cannot be removed is passed over.
void RemoveWorkTree(IFileSystem& fs, const std::string& folder) {
  for (const DirEntry& entry : fs.List(folder + "\\*.*")) {
    const std::string path = folder + "\\" + entry.name;
    if (entry.isFolder) {
      if (entry.isLink) {
        fs.RemoveFolder(path);
      } else {
        RemoveWorkTree(fs, path);
      }
      continue;
    }
    // A configuration file stored read-only would refuse the delete and
    // keep the folder (and its number) taken for later runs.
    const std::optional<uint32_t> attributes = fs.Attributes(path);
    if (attributes && (*attributes & kAttrReadOnly)) fs.SetAttributes(path, *attributes & ~uint32_t{kAttrReadOnly});
    fs.RemoveFile(path);
  }
  if (fs.FolderExists(folder)) fs.RemoveFolder(folder);
}

}  // namespace

void ReleaseDocuments(TForm1& form) {
  SetupState& s = form.state;
  s.setupScript.Close();
  s.languageFile.Close();
  s.uninstallData.Close();
  s.variablesList.clear();
}

void AddLogLine(TForm1& form, const std::string& line) { form.LogList.AddItem(line); }

void CleanUpAndSaveLog(TForm1& form) {
  IFileSystem& fs = form.os.files;
  const std::string& workDir = form.state.workDir;
  if (!workDir.empty()) RemoveWorkTree(fs, workDir);
  const std::string logPath = SetupLogPath(form);
  if (fs.FileExists(logPath)) fs.RemoveFile(logPath);
  if (form.state.logMode) {
    std::string text;
    for (const std::string& line : form.LogList.Items()) text += line + "\r\n";
    if (auto file = fs.CreateForWrite(logPath)) {
      file->Write(text.data(), text.size());
      file->Close();
    }
  }
}

void RemoveCustomFont(TForm1& form) {
  std::string& fontFile = form.state.fontFile;
  if (!fontFile.empty() && form.os.files.FileExists(fontFile)) {
    if (form.os.shell.RemoveFontResourceFile(fontFile)) form.os.shell.BroadcastFontChange();
  }
  fontFile.clear();
}

void EarlyExit(TForm1& form, int exitCode) {
  ReleaseDocuments(form);
  // The font file lives in the work folder; it must be released before the
  // folder can be emptied.
  RemoveCustomFont(form);
  CleanUpAndSaveLog(form);
  throw ProcessExit{exitCode};
}

void CorruptSetupExit(TForm1& form, int errorCode) {
  Ask(form,
      {.text = kCorruptSetupText + std::to_string(errorCode), .caption = kCorruptSetupCaption, .icon = MsgIcon::Error});
  EarlyExit(form, kExitCorruptSetup);
}

}  // namespace kw
