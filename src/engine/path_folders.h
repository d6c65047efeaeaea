// Folder creation for installed files and shortcuts, and the short form of a
// path shown while it is being worked on.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

inline constexpr size_t kShortPathLimit = 60;

// Creates the missing folders of a file path, outermost first. A path on a
// share (\\server\share\...) starts at the share. Each created folder is
// recorded in [Folders] when `record` is true and the setup writes uninstall
// data; folders that already existed are never recorded. On failure: the log
// line "Error dir: " + folder, the error box (unless silent), and false; what
// the failure means is the caller's decision. `madeFolder`, when given, tells
// whether the path's own folder (the innermost) was made by this call.
bool CreatePathFolders(TForm1& form, const std::string& path, bool record, bool* madeFolder = nullptr);

// A folder that cannot be made: the log line "Error dir: " + folder and the
// error box (unless silent).
void ReportFolderFailure(TForm1& form, const std::string& folder);

// A path of at most 60 characters as it is; a longer one as the folder three
// levels above the file, "\..\" and the file name.
std::string ShortenPath(const std::string& path);

}  // namespace kw
