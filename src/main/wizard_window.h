// The setup window on Win32: one real control per control of the form model,
// kept in step both ways. Model changes arrive through IControlView; what the
// user does goes back through the model's TakeUser* calls and onClick.
#pragma once

#include <richedit.h>
#include <windows.h>

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "form/form.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

// Window property holding the global atom of a control's model name
// ("BtnNext", "RadioGroup1.0" for a radio item); see kwdriver.
inline constexpr const char* kControlNameProperty = "KWControlName";

class WizardWindow final : public IControlView, public IMessageFilter {
 public:
  explicit WizardWindow(TForm1& form);
  ~WizardWindow() override;
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  // Keeps the program's instance. The window classes and the window itself
  // are made when the window is first needed: when it is shown, or when a
  // box or dialog wants it as its owner. A silent run that asks nothing
  // never makes one, and so never starts the display driver nor creates a
  // hundred controls it would never show.
  bool Prepare(HINSTANCE instance);
  // Shows the window, made first if need be; the form's onActivate runs at
  // least once. False when the window cannot be made.
  bool Show();
  // Runs until the window closes or the process is ended. The code of the
  // ProcessExit that ended it, or nullopt when the window simply closed.
  std::optional<int> RunMessageLoop();

  void Changed(Control& control, ControlProperty property) override;

  HWND MainWindow() override;
  bool PreTranslate(MSG& message) override;
  void RaisePendingExit() override;

 private:
  struct Entry {
    Control* control = nullptr;
    HWND hwnd = nullptr;       // the control, or its container
    HWND frame = nullptr;      // group frame of a group box or radio group
    std::vector<HWND> radios;  // items of a radio group
    GdiObject picture;         // image: the loaded bitmap
    SIZE pictureSize{};
    bool created = false;      // made (a control is made when first shown)
  };
  using FontKey = std::tuple<std::string, int, bool, int>;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool RegisterClasses(HINSTANCE instance);
  // Makes the window (hidden) and the controls shown from the model's state,
  // then starts observing the model. Once: a window that could not be made
  // is not tried again.
  bool Create();

  // A control is made when it and every container above it are first
  // visible (pictures at once: their panel paints them), from the model's
  // state then; the pages a run never reaches are never made.
  bool Shown(size_t index) const;
  void CreateShownControls();
  void CreateControl(size_t index);
  void PlaceInTabOrder(size_t index);
  // The rich-edit library and OLE, before the first rich edit box.
  void LoadRichEditOnce();
  HWND ParentWindow(const Control& control) const;
  void TagWithName(HWND hwnd, const std::string& name);
  Entry* Find(const Control& control);
  Entry* FindByWindow(HWND hwnd);

  // Model to screen.
  void Apply(Entry& entry, ControlProperty property);
  void ApplyText(Entry& entry);
  void ApplyItems(Entry& entry);
  void ApplyItemIndex(Entry& entry);
  void ApplyFont(Entry& entry);
  void ApplyVisible(Entry& entry);
  void LoadPicture(Entry& entry);
  void RepaintUnder(const Entry& entry);
  HFONT FontFor(const Control& control);

  // Screen to model.
  void OnCommand(WORD id, WORD code, HWND from);
  // WM_NEXTDLGCTL: the next (or previous) control in tab order, or a given one.
  void MoveFocus(WPARAM which, LPARAM byHandle);
  bool PaintBackground(HWND hwnd, HDC dc);
  // A click on a web address in a licence or readme box opens it.
  void OpenLink(const ENLINK& link);
  std::optional<LRESULT> ControlColor(HDC dc, HWND child);

  // Runs a handler of the engine; a ProcessExit ends the message loop.
  template <typename F>
  void Guard(F&& handler);

  TForm1& form_;
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  bool creationTried_ = false;
  HWND lastFocus_ = nullptr;
  LibraryHandle richEdit_;
  bool richEditTried_ = false;
  std::vector<Entry> entries_;
  std::unordered_map<const Control*, size_t> indexOf_;
  std::map<FontKey, GdiObject> fonts_;
  std::vector<ATOM> nameAtoms_;
  bool activated_ = false;
  bool updating_ = false;  // applying the model: control notifications are not user edits
  std::optional<int> pendingExit_;
  std::optional<int> exitCode_;  // set when a ProcessExit ended the window
};

}  // namespace kw::win
