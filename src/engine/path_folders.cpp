#include "engine/path_folders.h"

#include "engine/action_errors.h"
#include "engine/uninstall_data.h"
#include "base/text_util.h"
#include "form/process_end.h"

namespace kw {

namespace {
constexpr const char* kErrorDir = "Error dir: ";
constexpr const char* kErrorDirMessage = "Error creating directory:";
constexpr int kErrorDirMessageKey = 13;

// Where the scan for folder separators begins: after the server name of a
// share, otherwise after the drive ("C:").
size_t ScanStart(const std::string& path) {
  if (path.rfind("\\\\", 0) == 0) {
    const size_t serverEnd = path.find('\\', 2);
    return serverEnd == std::string::npos ? path.size() : serverEnd + 1;
  }
  return 2;
}
}  // namespace

void ReportFolderFailure(TForm1& form, const std::string& folder) {
  AddLogLine(form, kErrorDir + folder);
  ShowSetupError(form, MessageText(form, kErrorDirMessageKey, kErrorDirMessage, folder));
}

bool CreatePathFolders(TForm1& form, const std::string& path, bool record, bool* madeFolder) {
  IFileSystem& fs = form.os.files;
  bool madeLast = false;
  for (size_t pos = ScanStart(path); pos < path.size(); ++pos) {
    if (path[pos] != '\\') continue;
    // The bare drive ("C:") is the first folder tested: on a missing drive
    // the failure names the drive.
    const std::string folder = path.substr(0, pos);
    madeLast = false;
    if (fs.FolderExists(folder)) continue;
    if (!fs.MakeFolder(folder)) {
      ReportFolderFailure(form, folder);
      return false;
    }
    if (record && form.state.uninstall) AppendUninstallLine(form, CountedSection::Folders, folder);
    madeLast = true;
  }
  if (madeFolder != nullptr) *madeFolder = madeLast;
  return true;
}

std::string ShortenPath(const std::string& path) {
  if (path.size() <= kShortPathLimit) return path;
  return FolderOf(FolderOf(FolderOf(path))) + "\\..\\" + FileNameOf(path);
}

}  // namespace kw
