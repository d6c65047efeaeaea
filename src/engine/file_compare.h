// Which of two copies of a file is newer: by version resource first, then by
// modification time.
#pragma once

#include <cstdint>
#include <string>

#include "form/form.h"

namespace kw {

// "a.b.c.d" from the fixed file version of the version resource; empty when
// the file has none.
std::string FileVersionText(TForm1& form, const std::string& path);

// Last write time in local time at the two-second resolution of a packed DOS
// date and time, as a sortable number (yyyymmddhhmmss); 0 when the file
// cannot be examined or its time has no DOS form.
int64_t FileModifiedTime(TForm1& form, const std::string& path);

// True when the new file should replace the existing one: a higher four-part
// version wins; when versions do not decide, the later modification time.
bool IsNewerFile(TForm1& form, const std::string& newFile, const std::string& existingFile);

}  // namespace kw
