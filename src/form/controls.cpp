/*
 * Implements the control model: each Set method stores its value, then Notify forwards the changed
 * property to the attached view, if one is set. TakeUserItemIndex stores a choice without
 * notifying, because the real control already shows it. Click, Type and Choose act as a person
 * would: they refuse unreachable controls, apply the change without notifying and then run
 * onClick.
 */
#include "form/controls.h"

#include <utility>

namespace kw {

Control::Control(std::string name, ControlKind kind, Control* parent, Rect bounds)
    : name_(std::move(name)), kind_(kind), parent_(parent), bounds_(bounds) {}

void Control::Notify(ControlProperty property) {
  if (view_ != nullptr) view_->Changed(*this, property);
}

void Control::SetText(const std::string& text) {
  text_ = text;
  Notify(ControlProperty::Text);
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  Notify(ControlProperty::Visible);
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Notify(ControlProperty::Enabled);
}

void Control::SetChecked(bool checked) {
  checked_ = checked;
  Notify(ControlProperty::Checked);
}

void Control::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // Any old selection is dropped, since its index may not exist in the new list.
  itemIndex_ = -1;
  Notify(ControlProperty::Items);
}

void Control::AddItem(const std::string& item) {
  items_.push_back(item);
  Notify(ControlProperty::Items);
}

void Control::ClearItems() { SetItems({}); }

void Control::SetItemIndex(int index) {
  // An out-of-range index selects nothing: index 2 on a two-item list gives -1.
  itemIndex_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
  // A drop-down shows its selected item as its text.
  if (itemIndex_ >= 0 && (kind_ == ControlKind::ComboBox || kind_ == ControlKind::ComboList)) {
    text_ = items_[itemIndex_];
  } else if (kind_ == ControlKind::ComboList) {
    text_.clear();
  }
  Notify(ControlProperty::ItemIndex);
}

void Control::TakeUserItemIndex(int index) {
  itemIndex_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
  if (itemIndex_ >= 0) text_ = items_[itemIndex_];
}

void Control::SetPosition(int position) {
  position_ = position;
  Notify(ControlProperty::Position);
}

void Control::SetFont(const FontSpec& font) {
  font_ = font;
  Notify(ControlProperty::Font);
}

void Control::SetPicture(const std::string& path) {
  picture_ = path;
  Notify(ControlProperty::Picture);
}

void Control::SetFocus() {
  if (CanFocus()) Notify(ControlProperty::Focus);
}

bool Control::CanFocus() const {
  // Walks up the parent chain, so one hidden or disabled panel makes all of its children
  // unreachable.
  for (const Control* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

bool Control::Click() {
  if (!CanFocus()) return false;
  // The check box flips before onClick runs, so the handler reads the new state.
  if (kind_ == ControlKind::CheckBox) checked_ = !checked_;
  if (onClick) onClick();
  return true;
}

bool Control::Type(const std::string& text) {
  if (!CanFocus()) return false;
  // Typed text no longer matches a chosen item, so the selection is dropped.
  if (kind_ == ControlKind::ComboBox) itemIndex_ = -1;
  text_ = text;
  if (onClick) onClick();
  return true;
}

bool Control::Choose(int index) {
  if (!CanFocus() || index < 0 || index >= static_cast<int>(items_.size())) return false;
  TakeUserItemIndex(index);
  if (onClick) onClick();
  return true;
}

}  // namespace kw
