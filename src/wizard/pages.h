// The wizard's pages and the moves between them. One table holds, for each
// page in the order Next walks them, the [Setup] key that switches it on, how
// it is filled, the check Next makes and its skip rule; ShowPage is the only
// way a page changes, and it walks that table.
#pragma once

#include <cstddef>
#include <string>

#include "form/form.h"
#include "script/setup_keys.h"

namespace kw {

enum class PageDirection { Forward, Backward };

// How a page that is switched off takes part in the moves.
enum class SkipRule {
  WhenOff,       // a choice page: passed over in the direction of the move
  Never,         // always shown (the installation runs there)
  LeavesAtOnce,  // shown, and the wizard leaves at once with the preset choices
};

struct PageEntry {
  Page page;
  const BoolKey* flagKey;  // none: the language page (a choice of languages) and the installing page
  void (*fill)(TForm1&);
  bool (*check)(TForm1&);  // Next's check; none: Next always moves on
  SkipRule skip;
};

// What a move that reaches `page` does there: the one place of the skip rules.
enum class PageVisit { Show, PassOver, ShowAndLeave };
PageVisit VisitOf(Page page, const PageFlags& flags);

// The pages a script switches on, with `languages` language files to choose from.
PageFlags ReadPageFlags(const IniDocument& script, size_t languages);

void ShowPage(TForm1& form, Page page, PageDirection direction);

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
