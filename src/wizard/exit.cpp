#include "wizard/exit.h"

#include "script/text_util.h"

namespace kw {

namespace {
constexpr const char* kCorruptSetupText = "The setup file is corrupt.\r\n\r\nError code: ";
constexpr const char* kCorruptSetupCaption = "Error";

void ReleaseDocuments(TForm1& form) {
  SetupState& s = form.state;
  s.setupScript.Close();
  s.languageFile.Close();
  s.uninstallData.Close();
  s.variablesList.clear();
  s.installList.clear();
  s.scratchList.clear();
  s.listsCreated = false;
}

std::string SetupLogPath(TForm1& form) {
  return WithoutTrailingBackslash(form.os.system.TempPath()) + "\\" + kSetupLogName;
}
}  // namespace

void AddLogLine(TForm1& form, const std::string& line) { form.LogList.AddItem(line); }

void CleanUpAndSaveLog(TForm1& form) {
  IFileSystem& fs = form.os.files;
  const std::string& workDir = form.state.workDir;
  if (!workDir.empty()) {
    for (const DirEntry& entry : fs.List(workDir + "\\*.*")) {
      if (!entry.isFolder) fs.RemoveFile(workDir + "\\" + entry.name);
    }
    if (fs.FolderExists(workDir)) fs.RemoveFolder(workDir);
  }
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
  if (!form.state.silentSetup) {
    MessageRequest box;
    box.text = kCorruptSetupText + std::to_string(errorCode);
    box.caption = kCorruptSetupCaption;
    box.icon = MsgIcon::Error;
    box.ownedByWindow = false;
    form.os.dialogs.ShowMessage(box);
  }
  EarlyExit(form, kExitCorruptSetup);
}

}  // namespace kw
