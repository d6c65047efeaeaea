// The small pictures the window draws itself (not loaded from the package).
#pragma once

#include <windows.h>

#include "form/form.h"

namespace kw::win {

// A yellow folder (the destination page), drawn into `bounds`.
void DrawFolderPicture(HDC dc, const RECT& bounds);
// A folder with a window of program icons in front of it (the program-menu page).
void DrawProgramGroupPicture(HDC dc, const RECT& bounds);

// The drawing of an image of the form that the window draws itself where no
// bitmap file is given, or nullptr.
using PictureDrawing = void (*)(HDC, const RECT&);
PictureDrawing OwnPicture(const TForm1& form, const Control& image);

}  // namespace kw::win
