/*
 * Drives the wizard's pages from the table kPages, whose order is the order Next walks. ShowPage
 * resets the buttons and hides every panel, then adjusts the captions for choice pages. It passes
 * over pages the script turns off, in the direction of the move, and calls the page's fill
 * function, which sets that page's texts from its language section. BtnNextClick runs the page's
 * check, if it has one, before stepping forward; BtnBackClick steps backward. The pages share
 * SetupState through currentPage, pageFlags, pageCheckRunning and userInfoEdited, and
 * ConnectWizard wires the controls' events to these functions.
 */
#include "wizard/pages.h"

#include "engine/installation_run.h"
#include "script/language.h"
#include "script/placeholders.h"
#include "script/setup_keys.h"
#include "base/command_line.h"
#include "wizard/exit.h"
#include "wizard/page_checks.h"

namespace kw {

namespace {

constexpr const char* kButtons = "Buttons";
constexpr int kBackCaption = 0, kNextCaption = 1, kCancelCaption = 2, kInstallCaption = 3, kBrowseCaption = 7,
              kFinishCaption = 8, kAgreeCaption = 11;
constexpr const char* kRichTextMagic = "{\\rtf";
constexpr const char* kLicencePrefix = "\\L";
constexpr const char* kReadmePrefix = "\\R";
constexpr const char* kDefaultDocument = "(Default)";
constexpr const char* kRtfExtension = ".rtf";
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kPageBreak = "<#><#>";

std::string Text(TForm1& form, const char* section, int key) {
  return ExpandPlaceholders(form, LanguageText(form, section, key));
}

std::string Raw(TForm1& form, const char* section, int key) { return LanguageText(form, section, key); }

// A licence or readme box takes the document only when it reads whole and is
// rich text; anything else leaves the box as it was.
void LoadDocument(TForm1& form, Control& box, const char* prefix) {
  const std::string& workDir = form.state.workDir;
  std::string path = workDir + prefix + form.ComboLng.Text() + kRtfExtension;
  if (!form.os.files.FileExists(path)) path = workDir + prefix + kDefaultDocument + kRtfExtension;
  auto file = form.os.files.OpenRead(path);
  if (!file) return;
  std::string bytes;
  char buffer[16384];
  // Reads 16 KiB at a time until a read returns 0 bytes; a read that fails midway discards
  // everything read so far.
  for (;;) {
    const std::optional<size_t> n = file->Read(buffer, sizeof buffer);
    if (!n) return;
    if (*n == 0) break;
    bytes.append(buffer, *n);
  }
  if (bytes.rfind(kRichTextMagic, 0) != 0) return;
  box.SetText(bytes);
}

void ShowInnerPage(TForm1& form, Control& subPage) {
  form.Panel2.SetVisible(true);
  subPage.SetVisible(true);
}

void FillLicence(TForm1& form) {
  const char* section = "LicenseAgreement";
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label4.SetText(Text(form, section, 2));
  form.Label11.SetText(Text(form, section, 3));
  form.CheckBox1.SetText(Text(form, section, 4));
  form.Label11.SetVisible(false);
  form.CheckBox1.SetVisible(false);
  ShowInnerPage(form, form.P1);
  // With AcceptAgreement set, the user must tick the box, and CheckBox1Click enables Next once it
  // is ticked. Without it, Next itself becomes the agree button and the box stays hidden but
  // checked.
  if (ReadSetup(form.state.setupScript, setup_key::AcceptAgreement)) {
    form.CheckBox1.SetChecked(false);
    form.CheckBox1.SetVisible(true);
    form.BtnNext.SetEnabled(false);
    FocusIfPossible(form.CheckBox1);
  } else {
    form.CheckBox1.SetChecked(true);
    form.Label11.SetVisible(true);
    form.BtnNext.SetText(Raw(form, kButtons, kAgreeCaption));
    form.BtnNext.SetEnabled(true);
    FocusIfPossible(form.BtnNext);
  }
  LoadDocument(form, form.RichEdit1, kLicencePrefix);
}

void FillReadme(TForm1& form) {
  const char* section = "Readme";
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label18.SetText(Text(form, section, 2));
  ShowInnerPage(form, form.P2);
  LoadDocument(form, form.RichEdit2, kReadmePrefix);
  FocusIfPossible(form.BtnNext);
}

void FillUserInformation(TForm1& form) {
  const char* section = "UserInformation";
  const IniDocument& script = form.state.setupScript;
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label5.SetText(Text(form, section, 2));
  const struct {
    Control& label;
    Control& edit;
    BoolKey shown, required;
    std::string caption;
  } pairs[] = {
      {form.LUser, form.EUser, setup_key::InfoUserName, setup_key::InfoUserNameReq, Text(form, section, 3)},
      {form.LCompany, form.ECompany, setup_key::InfoCompany, setup_key::InfoCompanyReq, Text(form, section, 4)},
      {form.LCustomInfo, form.ECustomInfo, setup_key::InfoCustom, setup_key::InfoCustomReq,
       ExpandPlaceholders(form, ReadSetup(script, setup_key::InfoCustomName) + ":")},
  };
  // All three pairs are hidden first, so a field switched off in the script never keeps its
  // visibility from a previous visit. Required fields get a "*" on their label, and
  // CheckUserInformation enforces them.
  for (const auto& pair : pairs) {
    pair.label.SetVisible(false);
    pair.edit.SetVisible(false);
  }
  for (const auto& pair : pairs) {
    if (!ReadSetup(script, pair.shown)) continue;
    pair.label.SetText(pair.caption + (ReadSetup(script, pair.required) ? "*" : ""));
    pair.label.SetVisible(true);
    pair.edit.SetVisible(true);
  }
  ShowInnerPage(form, form.P3);
  // The focus goes to the first shown edit, or to Next when the script shows none.
  for (const auto& pair : pairs) {
    if (pair.edit.Visible()) {
      FocusIfPossible(pair.edit);
      return;
    }
  }
  FocusIfPossible(form.BtnNext);
}

void FillDestination(TForm1& form) {
  const char* section = "DestinationFolder";
  const IniDocument& script = form.state.setupScript;
  // The regeneration happens only while the folder edit is enabled. userInfoEdited is not cleared
  // here, so after any edit every later visit regenerates the folder.
  if (form.Edit1.Enabled() && form.state.userInfoEdited) {
    // Placeholders for the user information take the edited values; this
    // also replaces a folder chosen on an earlier visit.
    form.Edit1.SetText(DefaultDestination(form));
  }
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label10.SetText(Text(form, section, 2));
  // The Browse hint is set only when Browse is enabled.
  if (form.Button4.Enabled()) form.Label6.SetText(Text(form, section, 3));
  form.GroupBox1.SetText(Text(form, section, 4));
  form.Button4.SetText(Raw(form, kButtons, kBrowseCaption));
  form.LSpaceRequired.SetText(
      ExpandPlaceholders(form, FormatText(Raw(form, section, 5), SizeText(ReadSetup(script, setup_key::FilesSize)))));
  // The free space shown is that of the folder now in the edit, which may just have been
  // regenerated.
  ShowFreeSpace(form, form.Edit1.Text());
  ShowInnerPage(form, form.P4);
  FocusIfPossible(form.BtnNext);
}

void FillProgramGroupPage(TForm1& form) {
  const char* section = "ShortcutsFolder";
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label3.SetText(Text(form, section, 2));
  form.CheckBox2.SetText(Text(form, section, 3));
  form.CheckDesktop.SetText(Text(form, section, 4));
  form.CheckQuick.SetText(Text(form, section, 5));
  // Lists the Programs menu folders only on the first showing after FillProgramGroups; returning
  // to the page keeps the list as it is.
  ListProgramMenuFolders(form);
  ShowInnerPage(form, form.P5);
  FocusIfPossible(form.BtnNext);
}

void FillReady(TForm1& form) {
  const char* section = "ReadyToInstall";
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.Label7.SetText(Text(form, section, 2));
  // The summary's headings are shown as the language file has them.
  std::vector<std::string> lines = {Raw(form, "Setup", 0), "\t" + form.Edit1.Text(), ""};
  // While the "no program-menu folder" box is checked, the group heading and line are left out.
  if (!form.CheckBox2.Checked()) {
    lines.push_back(Raw(form, "Setup", 1));
    lines.push_back("\t" + form.ComboBox1.Text());
  }
  const std::pair<Control*, std::string> tasks[] = {
      {&form.CheckDesktop, Text(form, "ShortcutsFolder", 4)},
      {&form.CheckQuick, Text(form, "ShortcutsFolder", 5)},
      {&form.CheckAssociate, form.CheckAssociate.Text()},
  };
  bool anyTask = false;
  // The tasks heading appears only when at least one task box is checked. Every line, the last
  // included, ends with CRLF.
  for (const auto& [box, text] : tasks) anyTask = anyTask || box->Checked();
  if (anyTask) {
    lines.push_back("");
    lines.push_back(Raw(form, "Setup", 2));
    for (const auto& [box, text] : tasks) {
      if (box->Checked()) lines.push_back("\t" + text);
    }
  }
  std::string memo;
  for (const std::string& line : lines) memo += line + kLineBreak;
  form.Memo1.SetText(memo);
  ShowInnerPage(form, form.P6);
  FocusIfPossible(form.BtnNext);
}

void RunInstallingPage(TForm1& form) {
  const char* section = "Install";
  form.Text1.SetText(Text(form, section, 0));
  form.Text2.SetText(Text(form, section, 1));
  form.LTask.SetText(Text(form, section, 2));
  ShowInnerPage(form, form.P7);
  FocusIfPossible(form.BtnCancel);
  form.BtnBack.SetVisible(false);
  form.BtnNext.SetVisible(false);
  // Blocks until the run is over; meanwhile a confirmed Cancel may already have closed the window.
  RunInstallation(form);
  if (form.Closed()) {
    // Cancel was confirmed after the run's last look at it: the run is
    // complete, the window already gone. End as after Finish, without the
    // finish page and its choices.
    ExitWizard(form);
    return;
  }
  // Otherwise the finish page follows; when the script turns it off, it leaves at once.
  ShowPage(form, Page::Finish, PageDirection::Forward);
}

void FillFinish(TForm1& form) {
  const char* section = "SetupComplete";
  const IniDocument& script = form.state.setupScript;
  form.Label1.SetText(Text(form, section, 0));
  // Summary text 2 is used after errors and 3 otherwise. It is appended to text 1 with the
  // page-break marker and expanded as one text.
  const int summary = form.state.errorsOccurred ? 2 : 3;
  form.Label2.SetText(ExpandPlaceholders(form, Raw(form, section, 1) + kPageBreak + Raw(form, section, summary)));
  form.CheckLaunchFile.SetText(Text(form, section, 4));
  form.CheckViewReadme.SetText(Text(form, section, 5));
  form.CheckCustomRun.SetText(ExpandPlaceholders(form, ReadSetup(script, setup_key::CustomActionName)));
  form.BtnBack.SetVisible(false);
  form.BtnCancel.SetVisible(false);
  form.BtnNext.SetText(Raw(form, kButtons, kFinishCaption));
  form.Panel1.SetVisible(true);
  // When a restart is required, text 6 replaces the summary and the restart choice appears.
  // RunFinishActions restarts only while the first item stays selected.
  if (ReadSetup(script, setup_key::RestartComputer)) {
    form.Label2.SetText(Text(form, section, 6));
    form.RadioGroup1.SetText(Text(form, section, 7));
    form.RadioGroup1.SetItems({Text(form, section, 8), Text(form, section, 9)});
    form.RadioGroup1.SetItemIndex(0);  // restart now
    form.RadioGroup1.SetVisible(true);
  }
  const struct {
    Control& box;
    BoolKey shown, checked;
  } choices[] = {{form.CheckLaunchFile, setup_key::LaunchFile, setup_key::LaunchFileChecked},
                 {form.CheckViewReadme, setup_key::ViewReadme, setup_key::ViewReadmeChecked},
                 {form.CheckCustomRun, setup_key::CustomAction, setup_key::CustomActionChecked}};
  for (const auto& choice : choices) {
    // The preset check states apply even to boxes that stay hidden; RunFinishActions ignores
    // hidden boxes.
    choice.box.SetChecked(ReadSetup(script, choice.checked));
    choice.box.SetVisible(ReadSetup(script, choice.shown));
  }
  FocusIfPossible(form.BtnNext);
}

// Welcome, Language and Finish use Panel1 and its two labels instead of the inner panel.
void FillPicturePage(TForm1& form, const char* section) {
  form.Label1.SetText(Text(form, section, 0));
  form.Label2.SetText(Text(form, section, 1));
  form.Panel1.SetVisible(true);
}

void FillLanguage(TForm1& form) {
  FillPicturePage(form, "Language");
  form.ComboLng.SetVisible(true);
  FocusIfPossible(form.BtnNext);
}

void FillWelcome(TForm1& form) {
  FillPicturePage(form, "Welcome");
  FocusIfPossible(form.BtnNext);
}

// The pages in the order Next walks them.
constexpr PageEntry kPages[] = {
    {Page::Language, nullptr, FillLanguage, nullptr, SkipRule::WhenOff},
    {Page::Welcome, &setup_key::DialogWelcome, FillWelcome, nullptr, SkipRule::WhenOff},
    {Page::Licence, &setup_key::DialogLicense, FillLicence, nullptr, SkipRule::WhenOff},
    {Page::Readme, &setup_key::DialogReadme, FillReadme, nullptr, SkipRule::WhenOff},
    {Page::UserInfo, &setup_key::DialogUserInfo, FillUserInformation, CheckUserInformation, SkipRule::WhenOff},
    {Page::Destination, &setup_key::DialogDestinationFolder, FillDestination, CheckDestinationFolder,
     SkipRule::WhenOff},
    {Page::ProgramGroup, &setup_key::DialogProgramGroup, FillProgramGroupPage, CheckProgramGroup, SkipRule::WhenOff},
    {Page::Ready, &setup_key::DialogReady, FillReady, nullptr, SkipRule::WhenOff},
    {Page::Installing, nullptr, RunInstallingPage, nullptr, SkipRule::Never},
    {Page::Finish, &setup_key::DialogFinish, FillFinish, nullptr, SkipRule::LeavesAtOnce},
};

// A linear search over the table; a page not in it, such as Page::None, maps to the first entry,
// Language.
const PageEntry& EntryOf(Page page) {
  for (const PageEntry& entry : kPages) {
    if (entry.page == page) return entry;
  }
  return kPages[0];  // Page::None: what the first move shows
}

// The neighbour of `page` in the direction of a move.
Page Step(Page page, PageDirection direction) {
  // Relies on the Page values being consecutive in kPages order. Forward from Ready gives
  // Installing, and backward from Language gives the value that ShowPage treats as Page::None.
  return static_cast<Page>(static_cast<int>(page) + (direction == PageDirection::Forward ? 1 : -1));
}

// Whether a choice page beyond `page` in `direction` will show: Back is
// hidden on the first one, Next says Install on the last one.
bool ChoicePageBeyond(const PageFlags& flags, Page page, PageDirection direction) {
  for (const PageEntry& entry : kPages) {
    // Only WhenOff pages count as choice pages, so Installing and Finish never affect the Back or
    // Install decision. Example: if Readme and Ready are the only choice pages shown, Next reads
    // Install on Ready and Back is hidden on Readme.
    const bool beyond = direction == PageDirection::Forward ? entry.page > page : entry.page < page;
    if (beyond && entry.skip == SkipRule::WhenOff && VisitOf(entry.page, flags) == PageVisit::Show) return true;
  }
  return false;
}

// Marks the check under way; a second Next (or Back) meanwhile is ignored.
class CheckInProgress {
 public:
  // The destructor clears the flag on every return from the check, including a refusal.
  explicit CheckInProgress(SetupState& state) : state_(state) { state_.pageCheckRunning = true; }
  ~CheckInProgress() { state_.pageCheckRunning = false; }
  CheckInProgress(const CheckInProgress&) = delete;
  CheckInProgress& operator=(const CheckInProgress&) = delete;

 private:
  SetupState& state_;
};

}  // namespace

// A page whose flag is on always shows. An off page follows its skip rule, and Installing (Never)
// shows regardless.
PageVisit VisitOf(Page page, const PageFlags& flags) {
  if (flags.On(page)) return PageVisit::Show;
  switch (EntryOf(page).skip) {
    case SkipRule::WhenOff: return PageVisit::PassOver;
    case SkipRule::LeavesAtOnce: return PageVisit::ShowAndLeave;
    case SkipRule::Never: break;
  }
  return PageVisit::Show;
}

PageFlags ReadPageFlags(const IniDocument& script, size_t languages) {
  PageFlags flags;
  for (const PageEntry& entry : kPages) {
    // Pages without a flag key, Language and Installing, take nothing from the script here.
    if (entry.flagKey != nullptr) flags.Set(entry.page, ReadSetup(script, *entry.flagKey));
  }
  // A single language leaves nothing to choose.
  flags.Set(Page::Language, languages > 1);
  return flags;
}

std::string DefaultDestination(TForm1& form) {
  const std::vector<std::string> args = form.os.system.Arguments();
  // When the path switch is present, its positive result p indexes the argument used as the
  // folder, and a result past the end gives an empty folder. Without the switch, the script's
  // InstallationPath is expanded.
  if (const int p = FindSwitch(args, kSwitchPath); p > 0) {
    return p < static_cast<int>(args.size()) ? ExpandPlaceholders(form, args[p]) : "";
  }
  return ExpandPlaceholders(form, ReadSetup(form.state.setupScript, setup_key::InstallationPath));
}

void ShowPage(TForm1& form, Page page, PageDirection direction) {
  SetupState& s = form.state;
  if (page == Page::None) {
    // Only reachable by a backward move from the first enabled page, which
    // has no Back button; stay on the first page there is.
    page = Page::Language;
    direction = PageDirection::Forward;
  }
  // Every move starts from the same state: both buttons visible and Next enabled, with all panels
  // and finish controls hidden. Each fill then shows only what its page needs.
  s.currentPage = page;
  form.BtnBack.SetVisible(true);
  form.BtnNext.SetVisible(true);
  form.BtnNext.SetEnabled(true);
  for (Control* c :
       {&form.Panel1, &form.Panel2, &form.P1, &form.P2, &form.P3, &form.P4, &form.P5, &form.P6, &form.P7,
        &form.ComboLng, &form.CheckLaunchFile, &form.CheckViewReadme, &form.CheckCustomRun, &form.RadioGroup1}) {
    c->SetVisible(false);
  }
  form.BtnBack.SetText(Raw(form, kButtons, kBackCaption));
  form.BtnNext.SetText(Raw(form, kButtons, kNextCaption));
  form.BtnCancel.SetText(Raw(form, kButtons, kCancelCaption));

  const PageEntry& entry = EntryOf(page);
  const PageVisit visit = VisitOf(page, s.pageFlags);
  // Captions change only on choice pages. Next becomes Install when no shown choice page follows,
  // and Back disappears when none precedes.
  if (entry.skip == SkipRule::WhenOff) {
    if (!ChoicePageBeyond(s.pageFlags, page, PageDirection::Forward)) {
      form.BtnNext.SetText(Raw(form, kButtons, kInstallCaption));
    }
    if (!ChoicePageBeyond(s.pageFlags, page, PageDirection::Backward)) form.BtnBack.SetVisible(false);
  }
  // An off page is passed over, recursively and in the same direction, until a page shows; a
  // backward run past the start is turned forward at Page::None.
  if (visit == PageVisit::PassOver) {
    ShowPage(form, Step(page, direction), direction);
    return;
  }
  // The fill runs after the resets above and may override them, as the licence page does with
  // Next's caption and enabled state.
  entry.fill(form);
  // Without a finish page the wizard leaves at once with the preset choices.
  if (visit == PageVisit::ShowAndLeave) BtnNextClick(form);
}

void FormActivate(TForm1& form) {
  // Only the first activation opens the wizard; every later activation returns here.
  if (!form.state.firstActivation) return;
  form.state.firstActivation = false;
  ShowPage(form, Page::Language, PageDirection::Forward);
}

void BtnNextClick(TForm1& form) {
  SetupState& s = form.state;
  if (s.pageCheckRunning) return;
  // On the finish page Next acts as Finish: closing the window lets FormCloseQuery end the wizard.
  if (s.currentPage == Page::Finish) {
    form.Close();
    return;
  }
  // A page with a check moves on only when the check passes; otherwise the page stays and the
  // refused field keeps the focus.
  if (const PageEntry& entry = EntryOf(s.currentPage); entry.check != nullptr) {
    const CheckInProgress running(s);
    if (!entry.check(form)) return;
  }
  // Next never steps past Installing; that page moves itself to Finish when the run ends.
  if (s.currentPage < Page::Installing) ShowPage(form, Step(s.currentPage, PageDirection::Forward), PageDirection::Forward);
}

void BtnBackClick(TForm1& form) {
  if (form.state.pageCheckRunning) return;
  // Back may pass over off pages down to Page::None, which ShowPage turns into a forward start.
  ShowPage(form, Step(form.state.currentPage, PageDirection::Backward), PageDirection::Backward);
}

void ConnectWizard(TForm1& form) {
  // The handlers capture the form by reference, so the form must outlive every control that can
  // still fire them.
  form.closeQuery = [&form] { return FormCloseQuery(form); };
  form.onActivate = [&form] { FormActivate(form); };
  form.BtnNext.onClick = [&form] { BtnNextClick(form); };
  form.BtnBack.onClick = [&form] { BtnBackClick(form); };
  form.BtnCancel.onClick = [&form] { BtnCancelClick(form); };
  form.ComboLng.onClick = [&form] { ComboLngChange(form); };
  form.CheckBox1.onClick = [&form] { CheckBox1Click(form); };
  form.CheckBox2.onClick = [&form] { CheckBox2Click(form); };
  form.Button4.onClick = [&form] { Button4Click(form); };
  for (Control* edit : {&form.EUser, &form.ECompany, &form.ECustomInfo}) {
    // Clicking an information edit marks the user information as edited, and the destination page
    // then regenerates its default folder.
    edit->onClick = [&form] { form.state.userInfoEdited = true; };
  }
  // The finish choices only hand the focus back to Finish.
  for (Control* choice : {&form.CheckLaunchFile, &form.CheckViewReadme, &form.CheckCustomRun, &form.RadioGroup1}) {
    choice->onClick = [&form] { FocusIfPossible(form.BtnNext); };
  }
}

}  // namespace kw
