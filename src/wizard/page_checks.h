// What the pages do with the user's input: the checks Next makes on the
// user-information, destination and program-menu pages, the folder browser,
// the free-space texts, the program-menu folder list and the small check-box
// handlers.
#pragma once

#include <cstdint>
#include <string>

#include "form/form.h"

namespace kw {

// The checks Next makes before it leaves a page; true lets the wizard move
// on. A refused field gets the focus.
bool CheckUserInformation(TForm1& form);    // every required field filled in
bool CheckDestinationFolder(TForm1& form);  // a usable folder, enough room or the user's consent
bool CheckProgramGroup(TForm1& form);       // a program-menu folder named

// A byte count as the pages show it: "1.00 GB", "7.81 MB", "1023 Byte(s)".
std::string SizeText(int64_t bytes);
// Free bytes available to the user on the drive of `letter`; 0 on any failure.
int64_t DriveFreeSpace(TForm1& form, char letter);
// LSpaceFree for the folder text: the free space of its drive when it starts
// with a drive letter and colon, else 0.
void ShowFreeSpace(TForm1& form, const std::string& folder);

// Where the destination goes when folder `picked` (no trailing backslash) is
// chosen in the browser, given the destination's previous last component
// `appFolder` and the script's SelectFolderMode.
std::string BrowsedDestination(const std::string& picked, const std::string& appFolder, int mode);

void Button4Click(TForm1& form);       // Browse on the destination page
// The default group. Its variants, one in each folder of the Programs menu,
// are added when the program group page is first shown
// (ListProgramMenuFolders): a run that never shows it never looks there.
void FillProgramGroups(TForm1& form);
void ListProgramMenuFolders(TForm1& form);
void CheckBox1Click(TForm1& form);     // the licence acceptance
void CheckBox2Click(TForm1& form);     // no program-menu folder

}  // namespace kw
