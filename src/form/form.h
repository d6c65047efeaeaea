// TForm1: the setup window as a model (every named control), the process
// state it owns, and the platform it reaches the system through. Engine code
// takes a TForm1& and nothing global.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "form/controls.h"
#include "form/page.h"
#include "platform/ini_document.h"
#include "platform/platform.h"

namespace kw {

// Counters of the numbered sections of the uninstall data.
struct UninstallCounters {
  int32_t folders = 0, files = 0, registryKeys = 0, registryValues = 0, iniValues = 0;
};

// Work done in slices while the window waits for the user (the check of the
// setup file's payload). Step does one slice and returns false once nothing
// is left; it may end the process.
class IBackgroundCheck {
 public:
  virtual ~IBackgroundCheck() = default;
  virtual bool Step() = 0;
  virtual int Percent() const = 0;  // of the whole work, 0 to 100
};

// The process state of one setup run.
struct SetupState {
  bool firstActivation = false;
  bool silentSetup = false;
  bool logMode = false;
  bool x64 = false;
  bool admin = true;
  bool uninstall = false;
  std::string workDir;  // <TempDir>\KWTMPnnn
  IniDocument setupScript;
  IniDocument languageFile;
  std::string appTitle;
  int64_t payloadOffset = 0;  // sums of size fields: 64 bits, so that no sum wraps
  PageFlags pageFlags;
  Page currentPage = Page::None;
  bool userInfoEdited = false;             // the user typed into a user-information field
  bool programMenuListed = false;          // ComboBox1 holds the Programs menu's folders, or never will
  bool unattended = false;                 // /Q in a silent run: no box waits for a person (form/ask.h)
  bool pageCheckRunning = false;           // Next's check is under way (it may pump messages)
  std::vector<std::string> variablesList;  // "name?value"
  std::string fontFile;                    // interface font added at start-up, empty when none
  // The payload's check while it is not finished; null when there is none.
  std::shared_ptr<IBackgroundCheck> payloadCheck;
  // A shell folder looked up beside the file stage (StartProgramsMenuLookUp),
  // until a shell folder is next asked for.
  std::unique_ptr<ITask> shellFolderLookUp;
  // Installation run.
  bool errorsOccurred = false;
  bool aborted = false;
  bool installationCompleted = false;
  IniDocument uninstallData;
  UninstallCounters counters;
};

class TForm1 {
 public:
  explicit TForm1(Platform& platform);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  Platform& os;
  SetupState state;

  // The window itself: its text is the caption.
  Control Form;
  Control ApplicationTitle;  // the task-bar title of the application

  // Page frames.
  Control Panel1, Panel2;
  Control Image1, Image2;
  Control Label1, Label2, ComboLng;
  Control CheckLaunchFile, CheckViewReadme, CheckCustomRun, RadioGroup1;
  Control Text1, Text2;
  Control P1, P2, P3, P4, P5, P6, P7;
  // P1 licence
  Control Label4, RichEdit1, Label11, CheckBox1;
  // P2 readme
  Control Label18, RichEdit2;
  // P3 user information
  Control Label5, LUser, EUser, LCompany, ECompany, LCustomInfo, ECustomInfo;
  // P4 destination folder
  Control Image5, Label10, Label6, GroupBox1, Edit1, Button4, LSpaceRequired, LSpaceFree;
  // P5 program-menu folder
  Control Image3, Label3, ComboBox1, CheckBox2, CheckDesktop, CheckQuick, CheckAssociate;
  // P6 ready
  Control Label7, Memo1;
  // P7 installing
  Control LTask, LFile, ProgressBar1;
  // Button row and hidden lists.
  Control Bevel1, BtnBack, BtnNext, BtnCancel;
  Control ListBox1, LogList;
  Control OpenDialog1;  // its text is the chosen file name

  // Every control, in creation order (parents before children).
  const std::vector<Control*>& AllControls() const { return all_; }
  void SetView(IControlView* view);

  // Asked before the window closes (close box, Alt+F4, or Close()); false
  // keeps it open. Unset, the window simply closes.
  std::function<bool()> closeQuery;
  // Run when the window becomes active (the first time included).
  std::function<void()> onActivate;

  // A close request as the close box makes it: true when the window closed.
  bool Close() {
    if (closeQuery && !closeQuery()) return false;
    closed_ = true;
    Form.SetVisible(false);
    return true;
  }
  bool Closed() const { return closed_; }

  // One slice of the background work, for a window with no message
  // waiting; false when none is left.
  bool DoBackgroundWork() {
    if (!state.payloadCheck) return false;
    if (!state.payloadCheck->Step()) state.payloadCheck.reset();
    return state.payloadCheck != nullptr;
  }

 private:
  std::vector<Control*> all_;
  bool closed_ = false;
};

}  // namespace kw
