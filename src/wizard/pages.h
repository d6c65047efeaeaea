// The wizard's pages and the moves between them. ShowPage is the only way a
// page changes; pages the script switches off are skipped in the direction
// of the move.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

enum class PageDirection { Forward, Backward };

inline constexpr int kPageLanguage = 1;
inline constexpr int kPageReady = 8;

void ShowPage(TForm1& form, int page, PageDirection direction);

// The destination folder the script names, or the folder after "/P" on the
// command line (empty when "/P" is the last argument); expanded.
std::string DefaultDestination(TForm1& form);

// The first activation of the window shows the first enabled page.
void FormActivate(TForm1& form);
// Next: the current page's check, then the next enabled page; Finish on the
// last page closes the window. A click while a check runs does nothing.
void BtnNextClick(TForm1& form);
// Back: the previous enabled page; nothing is checked or saved.
void BtnBackClick(TForm1& form);

// Connects the window's handlers (buttons, check boxes, the language list,
// the user-information fields, activation and the close request).
void ConnectWizard(TForm1& form);

}  // namespace kw
