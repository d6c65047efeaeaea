// The form model: every control of the setup window as an object with the
// properties the engine uses. The engine only ever talks to this model; a
// window backend (real Win32 controls, or none in the native tests) observes
// it and keeps the screen in step.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kw {

enum class ControlKind {
  Window, Panel, GroupBox, Bevel, Label, Button, Edit, ComboBox, ComboList, CheckBox,
  RadioGroup, RichEdit, Memo, ProgressBar, Image, ListBox
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct FontSpec {
  std::string face = "Tahoma";
  int pointSize = 8;
  bool bold = false;
  int charset = 1;  // DEFAULT_CHARSET
  bool parentFont = true;  // follows the window font
};

enum class ControlProperty { Text, Visible, Enabled, Checked, Items, ItemIndex, Position, Focus, Font, Picture };

class Control;

// Something that shows the model (the Windows backend); told about every change.
class IControlView {
 public:
  virtual ~IControlView() = default;
  virtual void Changed(Control& control, ControlProperty property) = 0;
};

class Control {
 public:
  Control(std::string name, ControlKind kind, Control* parent, Rect bounds);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  Control* Parent() const { return parent_; }
  const Rect& Bounds() const { return bounds_; }

  const std::string& Text() const { return text_; }  // caption or contents
  void SetText(const std::string& text);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  void AddItem(const std::string& item);
  void ClearItems();
  int ItemIndex() const { return itemIndex_; }  // -1: nothing selected
  void SetItemIndex(int index);
  int Position() const { return position_; }  // progress bar, 0..100
  void SetPosition(int position);
  const FontSpec& Font() const { return font_; }
  void SetFont(const FontSpec& font);
  const std::string& Picture() const { return picture_; }  // bitmap file shown by an image
  void SetPicture(const std::string& path);
  void SetFocus();

  // Visible and enabled, together with every parent: what a person can reach.
  bool CanFocus() const;

  // Changes that come from the user through the real control: the model takes
  // them without echoing them back to the view.
  void TakeUserText(const std::string& text) { text_ = text; }
  void TakeUserChecked(bool checked) { checked_ = checked; }
  void TakeUserItemIndex(int index);

  // Handler run when the user clicks (or changes) the control.
  std::function<void()> onClick;
  // A click as a person makes it: refused when the control cannot be reached.
  bool Click();
  // Typing into an edit or the edit part of a drop-down, and choosing an item
  // of a list, as a person does it: refused when the control cannot be
  // reached; the change handler (onClick) runs as the real control makes it.
  bool Type(const std::string& text);
  bool Choose(int index);

  void SetView(IControlView* view) { view_ = view; }

 private:
  void Notify(ControlProperty property);

  std::string name_;
  ControlKind kind_;
  Control* parent_;
  Rect bounds_;
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  bool checked_ = false;
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  int position_ = 0;
  FontSpec font_;
  std::string picture_;
  IControlView* view_ = nullptr;
};

// The focus moves only to a control a person could reach; otherwise it stays.
inline void FocusIfPossible(Control& control) {
  if (control.CanFocus()) control.SetFocus();
}

}  // namespace kw
